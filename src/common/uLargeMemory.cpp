#include "uLargeMemory.h"

#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace LargeMemory {

void AskHugePages(const void *data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    if (bytes < 4 * Huge)
        return;
    const uintptr_t start = (uintptr_t(data) + Huge - 1) & ~(Huge - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(Huge - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

QByteArray Copy(QByteArrayView bytes)
{
    QByteArray copy(bytes.size(), Qt::Uninitialized);
    AskHugePages(copy.constData(), size_t(copy.size()));
    if (!bytes.isEmpty())
        std::memcpy(copy.data(), bytes.data(), size_t(bytes.size()));
    return copy;
}

}  // namespace LargeMemory
