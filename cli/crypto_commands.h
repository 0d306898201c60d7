#pragma once

#include <QByteArray>
#include <QString>

// Why command cannot run on the diary in folder, or empty when it can: the
// commands that read or write entries do not yet work on an encrypted
// diary, and must neither show it as empty nor put plain text beside it.
QString EncryptedDiaryRefusal(const QString& folder, const QByteArray& command);
