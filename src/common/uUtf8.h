#pragma once
// The one check of UTF-8 that the readers, the address rule and the check of
// the .xls child's answer share.

#include <QByteArrayView>

#include <string_view>

namespace Utf8 {

// Offset of the first byte of the first ill-formed UTF-8 sequence in bytes, or -1 when all of
// it is well-formed (no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence).
qsizetype FirstInvalid(QByteArrayView bytes);

inline bool IsValid(QByteArrayView bytes)
{
    return FirstInvalid(bytes) < 0;
}
inline bool IsValid(std::string_view bytes)
{
    return FirstInvalid(QByteArrayView(bytes.data(), qsizetype(bytes.size()))) < 0;
}

}  // namespace Utf8
