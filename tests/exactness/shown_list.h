#pragma once

// What a scan showed, and what a fresh straight reading of the folder shows,
// for the exactness tests.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"

namespace exactness_test {

inline QByteArray Sjis(const QString& text) {
    return EncodeCp932(text).bytes;
}

inline QByteArray Local(const QString& path) {
    return QFile::encodeName(path);
}

// What a scan showed: every meaningful slot of the list.
struct Shown {
    QStringList listing;
    std::vector<QString> dates;
    std::vector<QString> titles;
    std::vector<EntryStamp> stamps;
    bool operator==(const Shown&) const = default;
};

// Titles not read before are read now; those read before must still be
// right.
inline Shown ShownBy(const EntryList& list) {
    Shown shown;
    shown.listing = list.Listing();
    EXPECT_EQ(qsizetype(list.Count()), shown.listing.size());
    for (int i = 0; i < list.Count(); ++i) {
        shown.dates.push_back(list.DateAt(i));
        shown.titles.push_back(list.TitleAt(i));
        shown.stamps.push_back(list.StampAt(i));
    }
    return shown;
}

inline std::string Describe(const Shown& shown) {
    std::string out;
    for (qsizetype i = 0; i < shown.listing.size(); ++i) {
        const size_t slot = size_t(shown.listing.size() - 1 - i);
        out += "  " + shown.listing.at(i).toStdString() + " = \"" +
               (slot < shown.titles.size() ? shown.titles[slot].toStdString() : "?") + "\"\n";
    }
    return out.empty() ? "  (nothing)\n" : out;
}

// A fresh store reading the folder straight: what the folder holds now.
inline Shown Straight(const QString& folder) {
    EntryStore store(folder);
    store.SetScanMode(EntryStore::ScanMode::FullRescan);
    EntryList list;
    store.ScanEntries(list);
    return ShownBy(list);
}

}  // namespace exactness_test
