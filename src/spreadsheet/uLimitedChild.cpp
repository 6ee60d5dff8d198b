#include "spreadsheet/uLimitedChild.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int AnswerFd = 3;  // where the child finds the answer pipe

// The address space this process has now: the first field of /proc/self/statm, in pages.
rlim_t AddressSpaceNow()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[128] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    rlim_t pages = 0;
    for (const char *p = buf; *p >= '0' && *p <= '9'; ++p)
        pages = pages * 10 + rlim_t(*p - '0');
    return pages * rlim_t(sysconf(_SC_PAGESIZE));
}

void SetLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

[[noreturn]] void ChildMain(int answerFd, const std::function<std::string()> &work, const TChildLimits &limits)
{
    // Signals as a new process has them; stdin and stdout lead nowhere; stderr
    // stays, for what a sanitizer has to say. Every other descriptor of the
    // parent is closed, so that a child that hangs holds none of them open.
    // A crash ends the child at once, whatever handler the program has set up
    // for itself (a crash report, a debugger, a test framework's stack trace).
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGPIPE, SIGXCPU, SIGXFSZ})
        signal(s, SIG_DFL);
    if (answerFd != AnswerFd) {
        if (dup2(answerFd, AnswerFd) < 0)
            _exit(120);
    } else {
        fcntl(AnswerFd, F_SETFD, 0);
    }
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
    }
    if (close_range(AnswerFd + 1, ~0U, 0) != 0) {
        for (int fd = AnswerFd + 1; fd < 1024; ++fd)
            ::close(fd);
    }

    const rlim_t now = AddressSpaceNow();
    if (now > 0)
        SetLimit(RLIMIT_AS, now + rlim_t(limits.AddressSpace), now + rlim_t(limits.AddressSpace));
    const rlim_t seconds =
        rlim_t((limits.CpuMilliseconds > 0 ? limits.CpuMilliseconds : limits.WallMilliseconds) / 1000 + 1);
    SetLimit(RLIMIT_CPU, seconds, seconds + 1);
    SetLimit(RLIMIT_FSIZE, 0, 0);  // it writes no file
    SetLimit(RLIMIT_CORE, 0, 0);   // and leaves no core dump when it crashes

    std::string answer;
    try {
        answer = work();
    } catch (...) {
        _exit(121);
    }
    _exit(WriteAll(AnswerFd, answer.data(), answer.size()) ? 0 : 122);
}

// Kills the child (when it still runs) and reaps it, once.
struct TChild
{
    pid_t Pid;
    bool Reaped = false;
    int Status = 0;

    bool TryReap()
    {
        for (;;) {
            const pid_t w = waitpid(Pid, &Status, WNOHANG);
            if (w == Pid) {
                Reaped = true;
                return true;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {  // not ours any more: count it as a failed child
                Reaped = true;
                Status = W_EXITCODE(123, 0);
                return true;
            }
            return false;
        }
    }
    void KillAndReap()
    {
        if (Reaped)
            return;
        ::kill(Pid, SIGKILL);
        while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
        }
        Reaped = true;
    }
    ~TChild() { KillAndReap(); }
};

struct TFd
{
    int Fd;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

int MillisecondsLeft(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

}  // namespace

TChildResult RunLimitedChild(const std::function<std::string()> &work, const TChildLimits &limits)
{
    TChildResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.Error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        result.Error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ChildMain(fds[1], work, limits);
    }
    ::close(fds[1]);
    TFd pipe{fds[0]};
    TChild child{pid};
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(limits.WallMilliseconds);

    // Drain the pipe while the child writes, so that neither waits for the other.
    char buf[65536];
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            result.End = TChildEnd::TimedOut;
            return result;
        }
        pollfd p{pipe.Fd, POLLIN, 0};
        const int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            result.End = TChildEnd::Crashed;
            return result;
        }
        if (ready == 0)
            continue;  // the deadline check above ends it
        const ssize_t n = ::read(pipe.Fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;  // end of the answer (or a broken pipe: the exit status tells)
        if (qint64(result.Answer.size()) + n > limits.MaxAnswerBytes) {
            result.Answer.clear();
            result.End = TChildEnd::AnswerTooLarge;
            return result;
        }
        result.Answer.append(buf, size_t(n));
    }

    // The pipe is closed: the child is exiting, or closed it and goes on.
    while (!child.TryReap()) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            result.Answer.clear();
            result.End = TChildEnd::TimedOut;
            return result;
        }
        poll(nullptr, 0, std::min(left, 2));
    }
    const int status = child.Status;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.End = TChildEnd::Answered;
        return result;
    }
    result.Answer.clear();
    result.End = WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU ? TChildEnd::TimedOut : TChildEnd::Crashed;
    return result;
}
