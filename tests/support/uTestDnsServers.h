#pragma once
// DNS servers for tests and benchmarks, every one on 127.0.0.1 and started
// and stopped by the test itself: dnsmasq with local names only (it answers
// every name from its own records and forwards nothing), ldns-testns with
// canned answers, and a small server of crafted packets for answers that no
// real server gives. EnterLoopbackOnlyNetwork() puts a test run as root in a
// network namespace of its own where only loopback is up, so that no packet
// can leave the machine even if a test named a wrong address.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TestDns {

// As root: a network namespace of this process's own with loopback up and
// nothing else. Call first thing in main, before any thread starts. False
// when not root or when the system refuses (the tests then still use only
// 127.0.0.1).
inline bool EnterLoopbackOnlyNetwork()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
        return false;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    return up;
}

// Whether a port of 127.0.0.1 is taken for UDP.
inline bool UdpPortTaken(quint16 port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0;
    close(s);
    return taken;
}

// A port of 127.0.0.1 free for UDP and TCP at this moment.
inline quint16 FreePort()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &size);
        const quint16 port = ntohs(a.sin_port);
        close(s);
        if (port != 0 && !UdpPortTaken(port))
            return port;
    }
    return 0;
}

// Waits until a server holds the UDP port.
inline bool WaitForPort(quint16 port, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (UdpPortTaken(port))
            return true;
        QThread::msleep(10);
    }
    return false;
}

// A server process on a port of 127.0.0.1, ended when it goes.
class TServerProcess
{
public:
    ~TServerProcess() { Stop(); }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    quint16 Port() const { return FPort; }
    QString Error() const { return FError; }
    void Stop()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(3000)) {
                FProcess.kill();
                FProcess.waitForFinished(3000);
            }
        }
    }

protected:
    bool Run(const QString &program, const QStringList &arguments)
    {
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(program, arguments);
        if (!FProcess.waitForStarted(5000)) {
            FError = program + QStringLiteral(" did not start: ") + FProcess.errorString();
            return false;
        }
        if (!WaitForPort(FPort)) {
            FError = program + QStringLiteral(" did not listen: ") + QString::fromLocal8Bit(FProcess.readAll());
            Stop();
            return false;
        }
        return true;
    }
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
    QString FError;
};

// dnsmasq answering from the records given (its own options, such as
// "--mx-host=a.test,mail.a.test,10"): every other name is NXDOMAIN, nothing
// is forwarded, no file of the system is read; every question is logged.
class TDnsmasq : public TServerProcess
{
public:
    bool Start(const QStringList &records)
    {
        FPort = FreePort();
        QStringList arguments{QStringLiteral("--keep-in-foreground"),
                              QStringLiteral("--conf-file=/dev/null"),
                              QStringLiteral("--no-resolv"),
                              QStringLiteral("--no-hosts"),
                              QStringLiteral("--no-poll"),
                              QStringLiteral("--local=/#/"),
                              QStringLiteral("--listen-address=127.0.0.1"),
                              QStringLiteral("--bind-interfaces"),
                              QStringLiteral("--port=%1").arg(FPort),
                              QStringLiteral("--pid-file="),
                              QStringLiteral("--cache-size=0"),
                              QStringLiteral("--log-queries"),
                              QStringLiteral("--log-facility=") + LogPath()};
        if (geteuid() == 0)
            arguments << QStringLiteral("--user=root") << QStringLiteral("--group=root");
        return Run(QStringLiteral("dnsmasq"), arguments + records);
    }
    QString LogPath() const { return FDir.filePath(QStringLiteral("queries.log")); }
    // The questions asked, as "MX name" (the name as the server got it), in order.
    QStringList Questions() const
    {
        QFile log(LogPath());
        QStringList questions;
        if (!log.open(QIODevice::ReadOnly))
            return questions;
        for (const QByteArray &line : log.readAll().split('\n')) {
            const qsizetype q = line.indexOf("query[");
            if (q < 0)
                continue;
            const qsizetype close = line.indexOf(']', q);
            const qsizetype from = line.indexOf(" from ", close);
            questions << QString::fromLatin1(line.mid(q + 6, close - q - 6)) + u' '
                             + QString::fromLatin1(line.mid(close + 2, from - close - 2));
        }
        return questions;
    }
};

// ldns-testns answering from a data file of canned entries.
class TTestns : public TServerProcess
{
public:
    bool Start(const QByteArray &entries)
    {
        FPort = FreePort();
        QFile data(FDir.filePath(QStringLiteral("answers.txt")));
        if (!data.open(QIODevice::WriteOnly) || data.write(entries) != entries.size())
            return false;
        data.close();
        return Run(QStringLiteral("ldns-testns"), {QStringLiteral("-p"), QString::number(FPort), data.fileName()});
    }
};

// One canned entry of ldns-testns: the answer to `qtype` questions for `name`.
inline QByteArray TestnsEntry(const char *name, const char *qtype, const char *reply, const char *answer = "",
                              const char *adjust = "")
{
    QByteArray e = "ENTRY_BEGIN\nMATCH opcode qtype qname\nADJUST copy_id ";
    e += adjust;
    e += "\nREPLY QR ";
    e += reply;
    e += "\nSECTION QUESTION\n";
    e += name;
    e += ". IN ";
    e += qtype;
    e += "\nSECTION ANSWER\n";
    if (*answer) {
        e += answer;
        e += '\n';
    }
    e += "ENTRY_END\n";
    return e;
}

// A server of crafted answers on UDP: for each question `answer` gets the
// query's bytes and returns the reply's bytes (empty: no reply) and how long
// to hold it back; held replies do not hold up the others.
class TCraftedServer
{
public:
    using TAnswer = std::function<QByteArray(const QByteArray &query, int &delayMs)>;
    explicit TCraftedServer(TAnswer answer) : FAnswer(std::move(answer))
    {
        FSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        bind(FSocket, reinterpret_cast<sockaddr *>(&a), sizeof a);
        getsockname(FSocket, reinterpret_cast<sockaddr *>(&a), &size);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TCraftedServer()
    {
        FStop = true;
        FThread.join();
        close(FSocket);
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    int Questions() const { return FQuestions; }

    // The question's name in dotted form and its type.
    static QByteArray QuestionName(const QByteArray &query, int *type = nullptr)
    {
        QByteArray name;
        qsizetype p = 12;
        while (p < query.size() && query[p] != 0) {
            const int n = quint8(query[p]);
            if (!name.isEmpty())
                name += '.';
            name += query.mid(p + 1, n);
            p += n + 1;
        }
        if (type && p + 2 < query.size())
            *type = quint8(query[p + 1]) << 8 | quint8(query[p + 2]);
        return name;
    }
    // The query turned into a reply header and its question: flags QR RD RA
    // and the rcode, the answer count given (the records follow it).
    static QByteArray ReplyHead(const QByteArray &query, int rcode, int answers)
    {
        QByteArray r = query.left(12);
        qsizetype p = 12;
        while (p < query.size() && query[p] != 0)
            p += quint8(query[p]) + 1;
        r += query.mid(12, p + 5 - 12);
        r[2] = char(0x81);
        r[3] = char(0x80 | rcode);
        r[6] = char(answers >> 8);
        r[7] = char(answers);
        r[8] = r[9] = r[10] = r[11] = 0;
        return r;
    }

private:
    void Serve()
    {
        struct THeld
        {
            std::chrono::steady_clock::time_point When;
            QByteArray Bytes;
            sockaddr_in To;
        };
        std::vector<THeld> held;
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) {
                char buffer[4096];
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t n =
                    recvfrom(FSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &size);
                if (n >= 12) {
                    ++FQuestions;
                    int delay = 0;
                    const QByteArray reply = FAnswer(QByteArray(buffer, n), delay);
                    if (!reply.isEmpty())
                        held.push_back(
                            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), reply, from});
                }
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto it = held.begin(); it != held.end();) {
                if (it->When <= now) {
                    sendto(FSocket, it->Bytes.constData(), size_t(it->Bytes.size()), 0,
                           reinterpret_cast<const sockaddr *>(&it->To), sizeof it->To);
                    it = held.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    TAnswer FAnswer;
    int FSocket = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FQuestions{0};
    std::thread FThread;
};

}  // namespace TestDns
