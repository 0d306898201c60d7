#pragma once

#include <QByteArray>

#include "export/html_diary.h"

class EntryStore;

// Whether WriteExportFile can take path: its file name is UTF-8, the form
// in which Qt carries file names (a folder of other bytes PathArgument
// reaches through a descriptor).
bool ExportFileNameCarried(const QByteArray& path);

// Puts bytes at path, an absolute path of any bytes (a file name from
// another locale's encoding), with the checks of WriteExportFile: never
// over a folder, a special file or an entry of the diary, nor as a new
// file of the diary folder named like an entry; a link is followed; an
// existing file is replaced whole or not at all.
ExportFileResult WriteExportFileAt(const EntryStore& store, const QByteArray& path,
                                   const QByteArray& bytes);
