#include "common/uLargeMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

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

void StartAgainWithHugePageAllocations(char *argv[])
{
#if defined(__GLIBC__) && defined(__linux__)
    static constexpr const char *Tunables = "GLIBC_TUNABLES";
    // In the program started again: the process id (which starting again
    // keeps), then what GLIBC_TUNABLES held before ("-" for nothing, else "="
    // and the value), to be given back. One that carries another process id
    // came from elsewhere (an environment copied from such a program, or set
    // by hand): it is dropped and tells nothing.
    static constexpr const char *Before = "SORVANTA_TUNABLES_BEFORE";
    static constexpr const char *Tunable = "glibc.malloc.hugetlb=1";
    const std::string self = std::to_string(getpid());
    if (const char *found = std::getenv(Before)) {
        const std::string before = found;
        unsetenv(Before);
        if (before.compare(0, self.size(), self) == 0 && before.size() > self.size()
            && (before[self.size()] == '=' || before[self.size()] == '-')) {
            if (before[self.size()] == '=')
                setenv(Tunables, before.c_str() + self.size() + 1, 1);
            else
                unsetenv(Tunables);
            return;
        }
    }
    const char *given = std::getenv(Tunables);
    if (given && std::strstr(given, "glibc.malloc.hugetlb"))
        return;
    const std::string current = given ? given : "";
    // With huge pages "always" every large block has them already; with
    // "never" there are none to ask for.
    char mode[128] = {};
    if (FILE *file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
        const size_t n = std::fread(mode, 1, sizeof mode - 1, file);
        mode[n] = '\0';
        std::fclose(file);
    }
    if (!std::strstr(mode, "[madvise]"))
        return;
    const std::string previous = self + (given ? "=" + current : std::string("-"));
    const std::string value = current.empty() ? std::string(Tunable) : current + ":" + Tunable;
    setenv(Before, previous.c_str(), 1);
    setenv(Tunables, value.c_str(), 1);
    execv("/proc/self/exe", argv);
    // Not started again: the program runs on as it is, its environment as it was.
    if (given)
        setenv(Tunables, current.c_str(), 1);
    else
        unsetenv(Tunables);
    unsetenv(Before);
#else
    (void)argv;
#endif
}

}  // namespace LargeMemory
