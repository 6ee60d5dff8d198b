#pragma once
// What the benchmark programs share: peak memory, and running one measured
// step in a fresh copy of the program so that each peak is its own.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace BenchSupport {

// Peak resident memory of this process so far, in MB.
inline long PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// Resident memory of this process now, in MB.
inline long CurrentRssMb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// Runs this program again with `args`, its output going to ours; true when it succeeded.
inline bool RunInChild(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

}  // namespace BenchSupport
