#pragma once
// Large blocks of memory that are written soon after they are set aside (a
// copy of the list, a lookup table, a file's text): asked for in huge pages
// where the system gives them only when asked, they are mapped a few hundred
// times less often, and lookups that land all over them miss the address
// cache less.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>

namespace LargeMemory {

// Asks for huge pages for the whole 2 MiB pages inside [data, data + bytes);
// nothing for blocks under 8 MiB.
void AskHugePages(const void *data, size_t bytes);

// A copy of `bytes` in a block asked for in huge pages.
QByteArray Copy(QByteArrayView bytes);

}  // namespace LargeMemory
