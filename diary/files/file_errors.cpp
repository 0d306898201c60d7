/*
 * Maps an errno to a fixed phrase; the task changes the wording only for permission errors and
 * missing paths, and other codes get the system's own text.
 */
#include "diary/files/file_errors.h"

#include <cerrno>
#include <cstring>

QString FileErrorReason(FileTask task, int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return task == FileTask::DeleteEntry ? QStringLiteral("削除する権限がありません")
                                                 : QStringLiteral("書き込む権限がありません");
        case EROFS:
            return QStringLiteral("読み取り専用の場所です");
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("ディスクの空き容量が足りません");
        case EFBIG:
            return QStringLiteral("ファイルが大きすぎます");
        case ENOENT:
        case ENOTDIR:
            // A missing path means different things: for a delete the entry itself is already
            // gone, while for a write it is the folder that should hold the file.
            switch (task) {
                case FileTask::WriteEntry:
                    return QStringLiteral("日記フォルダーが見つかりません");
                case FileTask::DeleteEntry:
                    return QStringLiteral("この日記はすでに削除されています");
                case FileTask::WritePage:
                    return QStringLiteral("保存先のフォルダーが見つかりません");
            }
            // Reached only by a task value outside the enum, which then gets the system's text.
            break;
        case EISDIR:
            return QStringLiteral("同じ名前のフォルダーがあります");
        case ENAMETOOLONG:
            return QStringLiteral("ファイル名が長すぎます");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("ファイルが使用中です");
        case EIO:
            return QStringLiteral("ディスクの読み書きでエラーが起きました");
        default:
            break;
    }
    // strerror's text is in the locale's encoding, hence the local 8-bit decoding.
    return QString::fromLocal8Bit(std::strerror(err));
}
