#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// What an export's format cannot hold, kind by kind with the entries it
// touches, for the summary the export ends with.
class ExportRemarks {
  public:
    // One more entry (as EntryRemarkName shows it) that what applies to.
    void Add(const QString& what, const QString& entry);
    // The same for every entry of other, after those added so far.
    void Add(const ExportRemarks& other);
    bool Empty() const { return kinds_.empty(); }
    // "<heading>\n  <what>: 2 件（2003/05/14 21:07:09「夜」、…）" with a line
    // for each kind, in the order first added; empty when there is none.
    QString Text(const QString& heading) const;

  private:
    struct Kind {
        QString what;
        QStringList entries;
    };
    std::vector<Kind> kinds_;
};

// 2003/05/14 21:07:09「夜」: an entry as a remark names it.
QString EntryRemarkName(const QString& name, const QString& title);
