// Started by tst_largememory: starts again with huge-page allocations where
// that applies, then prints whether it was started again (its first
// environment marks it with its own process id), GLIBC_TUNABLES as it is now,
// "(none)" when not set, and what a program it starts finds: GLIBC_TUNABLES
// and whether the mark reached it. (The C library cuts the first
// environment's copy of GLIBC_TUNABLES after the first tunable, so that copy
// tells nothing.)

#include "common/uLargeMemory.h"

#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int, char *argv[])
{
    LargeMemory::StartAgainWithHugePageAllocations(argv);
    const std::string mark = "SORVANTA_TUNABLES_BEFORE=" + std::to_string(getpid());
    bool again = false;
    if (FILE *file = std::fopen("/proc/self/environ", "r")) {
        std::string entry;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            if (c != '\0') {
                entry += char(c);
                continue;
            }
            again = again
                    || (entry.rfind(mark, 0) == 0 && entry.size() > mark.size()
                        && (entry[mark.size()] == '=' || entry[mark.size()] == '-'));
            entry.clear();
        }
        std::fclose(file);
    }
    const char *now = std::getenv("GLIBC_TUNABLES");
    std::printf("again=%s\nnow=%s\n", again ? "yes" : "no", now ? now : "(none)");
    // A program started the way the program starts the spreadsheet program.
    QProcess child;
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("printf 'child=%s\\nmark=%s\\n' \"${GLIBC_TUNABLES-(none)}\" "
                                "\"${SORVANTA_TUNABLES_BEFORE-(none)}\"")});
    if (!child.waitForFinished(30000))
        return 1;
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    return 0;
}
