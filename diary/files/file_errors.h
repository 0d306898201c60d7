#pragma once

#include <QString>

// What was being done when a file operation failed; it picks the wording.
enum class FileTask { WriteEntry, DeleteEntry, WritePage };

// Japanese reason for errno err, without a final "。", ready to follow a
// sentence such as "日記を保存できませんでした。".
QString FileErrorReason(FileTask task, int err);
