#pragma once

#include <QByteArray>
#include <functional>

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
// The same for bytes put() writes to the new file's descriptor as they are
// made (0 or an errno); the file at path is replaced only once put() has
// succeeded.
ExportFileResult StreamExportFileAt(const EntryStore& store, const QByteArray& path,
                                    const std::function<int(int fd)>& put);
