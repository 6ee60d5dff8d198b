#pragma once
// Work done in a forked child process under limits of its own: address
// space (on top of what the child has at its start), processor and
// wall-clock time, and the size of the answer it writes back through a pipe.
// This process only reads bytes from the child. A child that crashes, runs
// past its time or writes too much is killed and reaped; none is left behind.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>

struct TChildLimits
{
    qint64 AddressSpace = 0;    // bytes the child may add to its address space
    int WallMilliseconds = 0;   // the child is killed after this long
    int CpuMilliseconds = 0;    // and after this much processor time (0: as long as WallMilliseconds)
    qint64 MaxAnswerBytes = 0;  // more than this and the child is killed
};

enum class TChildEnd : uint8_t {
    Answered,        // the child wrote its answer and exited normally
    Crashed,         // it died on a signal or exited with a failure
    TimedOut,        // it ran past its wall-clock or processor time
    AnswerTooLarge,  // it wrote more than MaxAnswerBytes
    NotStarted,      // there is no child: the system refused the pipe or the fork
};

struct TChildResult
{
    TChildEnd End = TChildEnd::NotStarted;
    std::string Answer;  // everything the child wrote (when Answered)
    QString Error;       // the system's reason (when NotStarted)
};

// Forks and runs `work` in the child, whose result is the answer. The child
// is a copy of this process holding only the calling thread: `work` must be
// self-contained (its own files, no locks that other threads may hold, no
// event loop). An exception out of `work` ends the child as Crashed.
TChildResult RunLimitedChild(const std::function<std::string()> &work, const TChildLimits &limits);
