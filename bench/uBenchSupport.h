#pragma once
// What the benchmark programs share: peak memory, and running one measured
// step in a fresh copy of the program so that each peak is its own.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

namespace BenchSupport {

// Peak resident memory of this process so far, in MB.
inline long PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// Runs this program again with `args`, its output going to ours; true when it succeeded.
inline bool RunInChild(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace BenchSupport
