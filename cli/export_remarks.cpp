/*
 * Collects remarks about exported entries, grouped by their wording in order of first appearance,
 * and lays them out as text.
 */
#include "cli/export_remarks.h"

#include "diary/text/entry_name.h"

void ExportRemarks::Add(const QString& what, const QString& entry) {
    for (Kind& kind : kinds_) {
        if (kind.what == what) {
            kind.entries.append(entry);
            return;
        }
    }
    kinds_.push_back({what, {entry}});
}

void ExportRemarks::Add(const ExportRemarks& other) {
    for (const Kind& kind : other.kinds_) {
        // Goes through the other Add, so groups with the same wording merge and entries keep their
        // order.
        for (const QString& entry : kind.entries) {
            Add(kind.what, entry);
        }
    }
}

QString ExportRemarks::Text(const QString& heading) const {
    if (kinds_.empty()) {
        return {};
    }
    constexpr qsizetype kNamed = 3;
    QString text = heading;
    for (const Kind& kind : kinds_) {
        QString named = kind.entries.mid(0, kNamed).join(QStringLiteral("、"));
        // Five entries give three names and "ほか 2 件".
        if (kind.entries.size() > kNamed) {
            named += QStringLiteral("、ほか %1 件").arg(kind.entries.size() - kNamed);
        }
        // named goes in last, so a "%1" in a title isn't taken for a place marker.
        text += QStringLiteral("\n  %1: %2 件（%3）")
                    .arg(kind.what)
                    .arg(kind.entries.size())
                    .arg(named);
    }
    return text;
}

QString EntryRemarkName(const QString& name, const QString& title) {
    return QStringLiteral("%1「%2」").arg(EntryDisplayTime(name), title);
}
