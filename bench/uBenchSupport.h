#pragma once
// What the benchmark programs share: peak memory, and running one measured
// step in a fresh copy of the program so that each peak is its own.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace BenchSupport {

// Peak resident memory of this process so far, in MB: of the program it runs
// now (VmHWM), since getrusage's figure keeps the peak of the process it was
// forked from when it was started by another (a parent that made a large
// file would count).
inline long PeakRssMb()
{
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
        if (kb >= 0)
            return kb / 1024;
    }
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

// Wall time of a reference command in ms, the best of two runs; its output
// goes to `out` (nowhere when empty).
inline double ReferenceMs(const QString &program, const QStringList &args, const QString &out = {})
{
    double best = 1e18;
    for (int run = 0; run < 2; ++run) {
        QProcess process;
        process.setStandardOutputFile(out.isEmpty() ? QProcess::nullDevice() : out);
        QElapsedTimer timer;
        timer.start();
        process.start(program, args);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            qFatal("reference command %s failed", qPrintable(program));
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// mawk's case-blind dedupe of a file, the reference of the filter runs.
inline double MawkDedupeMs(const QString &file)
{
    return ReferenceMs(QStringLiteral("mawk"), {QStringLiteral("!seen[tolower($0)]++"), file});
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

}  // namespace BenchSupport
