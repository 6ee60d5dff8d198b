#pragma once
// Mac OS code pages that Excel for Mac writes into CODEPAGE records and the
// C library's iconv lacks or maps differently from Apple's own tables: their
// upper halves (bytes 0x80 to 0xFF; the lower half is ASCII), as Apple's
// mapping tables give them.

#include <cstdint>

// The 128 characters of bytes 0x80 to 0xFF of `codePage`; null when the code
// page is not one of these.
const char16_t *MacCodePageUpperHalf(int codePage);
