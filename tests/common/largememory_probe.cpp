// Started by tst_largememory: starts again with huge-page allocations where
// that applies, then prints whether it was started again (its first
// environment holds the value to give back) and GLIBC_TUNABLES as it is now,
// "(none)" when not set. (The C library cuts the first environment's copy of
// GLIBC_TUNABLES after the first tunable, so that copy tells nothing.)

#include "common/uLargeMemory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int, char *argv[])
{
    LargeMemory::StartAgainWithHugePageAllocations(argv);
    bool again = false;
    if (FILE *file = std::fopen("/proc/self/environ", "r")) {
        std::string entry;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            if (c != '\0') {
                entry += char(c);
                continue;
            }
            again = again || entry.rfind("SORVANTA_TUNABLES_BEFORE=", 0) == 0;
            entry.clear();
        }
        std::fclose(file);
    }
    const char *now = std::getenv("GLIBC_TUNABLES");
    std::printf("again=%s\nnow=%s\n", again ? "yes" : "no", now ? now : "(none)");
    return 0;
}
