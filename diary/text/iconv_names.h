#pragma once

#include <QtGlobal>

// iconv's name for QString's own form, UTF-16 in this machine's byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
inline constexpr const char* kIconvUtf16 = "UTF-16LE";
#else
inline constexpr const char* kIconvUtf16 = "UTF-16BE";
#endif
