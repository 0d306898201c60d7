#pragma once

// A diary folder holding, beside many good entries, every kind of file and
// name another program or a damaged disk could leave there.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace rel {

// One hostile file that lists as an entry, and what the program must show.
struct HostileEntry {
    QByteArray rawName;            // as on disk (may not be UTF-8)
    std::optional<QString> title;  // the exact title, when it can be told
    std::optional<QString> body;   // the exact body (lines each + CR LF)
    QString titleHas;              // part of the title, when the whole is not fixed
};

struct HostileFolder {
    std::vector<HostileEntry> entries;   // hostile files that are entries
    std::vector<QByteArray> nonEntries;  // names (*.drf) that must not list
    int goodCount = 0;                   // good entries "日記 k" / "本文 k"
    QByteArray bigName;                  // the 200 MB file without a line end
    QByteArray formFeedName;             // a first line of zero-width characters
};

inline constexpr long long kBigFileSize = 200LL * 1024 * 1024;

// Name, title and body of good entry k (0 is the oldest).
QString GoodName(int k);
QString GoodTitle(int k);
QString GoodBody(int k);  // as ReadEntryBody gives it

// Fills folder (which must exist and be empty).
HostileFolder MakeHostileFolder(const QString& folder, int goodCount);

}  // namespace rel
