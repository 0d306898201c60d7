/*
 * Only prepares the cat command; the bare file names it lists resolve because the run's working
 * folder is the diary itself.
 */
#include "bench/cat_floor.h"

#include <QFile>

#include "diary/store/entry_store.h"

CatFloor::CatFloor(const QString& folder, const QString& output) {
    run_.argv.emplace_back("cat");
    EntryStore store(folder);
    for (const QString& name : store.ReadListing()) {
        run_.argv.push_back(QFile::encodeName(name).toStdString());
    }
    run_.folder = QFile::encodeName(folder).toStdString();
    run_.output = QFile::encodeName(output).toStdString();
}
