#pragma once

#include "diary/crypto/diary_conversion.h"

// penlark encrypt and decrypt of the diary in folder dirfd: its entries,
// the sync tools' conflict copies beside them (a copy of NAME.drf.gpg is
// NAME.drf.<mark>.gpg, as the tools name it), every version in the history,
// whose folder .penlark-history/NAME.drf becomes NAME.drf.gpg with the
// versions' names kept, and the entries' pictures. Each file is converted
// whole or not at all, as ConvertFolder does; a run that was cut short is
// finished by the next. The desktop's trash is not the diary's and is left
// as it is.
ConversionResult ConvertDiary(int dirfd, const OpenPgpContext& context, Conversion direction);

// The name a conflict copy or an entry takes in the other form; empty for
// any other file.
QByteArray DiaryConversionTarget(QByteArrayView name, Conversion direction);
