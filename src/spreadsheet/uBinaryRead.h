#pragma once
// Reading the binary .xls formats: little-endian numbers at a byte pointer,
// and the refusal of a damaged file.

#include "spreadsheet/uWorkbookReader.h"

#include "common/uDataConst.h"

#include <cstdint>
#include <cstring>

namespace BinaryRead {

inline uint16_t U16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline double F64(const uint8_t *p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
// "The file is damaged: <what>"
[[noreturn]] inline void Damaged(const QString &what)
{
    FailWorkbook(DataConst::WorkbookDamaged.arg(what));
}

}  // namespace BinaryRead
