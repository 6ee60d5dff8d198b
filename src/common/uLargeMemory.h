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

// Where the system gives huge pages only when asked, starts the program again
// (once, at the start of main) with the C library told to ask for them for
// everything it allocates (the glibc.malloc.hugetlb=1 tunable): the text
// area's own buffers and line indexes come in huge pages too, which roughly
// halves the time a large import or filter run spends having fresh memory
// mapped. Returns at once when the tunable is given already (glibc.malloc.
// hugetlb=0 keeps it off), where it cannot help, and where starting again
// fails. In the program started again it gives GLIBC_TUNABLES back the value
// it had, so that programs started from this one do not inherit the tunable.
// The variable that marks the program started again carries its process id:
// one inherited from elsewhere is dropped, and the user's own GLIBC_TUNABLES
// is left as it is.
void StartAgainWithHugePageAllocations(char *argv[]);

}  // namespace LargeMemory
