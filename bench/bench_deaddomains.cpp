// Filter Dead Domains through the real main window on the offscreen platform,
// against a dnsmasq of its own on 127.0.0.1 (in a network namespace of its
// own with only loopback up when run as root), beside a bare c-ares loop with
// 16 questions in flight that asks the same server the same questions (MX for
// every domain, then A and AAAA for those without MX) in the same run:
//   domains  10,000 distinct domains, one line each
//   lines    1,000,000 lines over those 10,000 domains, beside the loop plus
//            a quarter of mawk's case-blind dedupe of the list
// and, during the second run, the longest time the window's event loop did
// not run (what a key press would wait at most). Then how long a stop request
// takes to end the resolver's wait for a server that never answers.
//
// Usage: bench_deaddomains [domains] [lines]   (default: 10000 1000000)

#include "dns/uDomainResolver.h"
#include "filters/uDeadDomains.h"
#include "forms/uFmInvalidEmails.h"
#include "support/uTestDnsServers.h"
#include "textarea/uAddressList.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "uBenchSupport.h"
#include "uBenchWindow.h"

#include <ares.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QByteArray DomainName(int i)
{
    return "d" + QByteArray::number(i) + ".bench.test";
}

// A tenth of the domains do not exist, a tenth have no mail server, the rest an MX.
QStringList Records(int domains)
{
    QStringList records;
    for (int i = 0; i < domains; ++i) {
        const QString name = QString::fromLatin1(DomainName(i));
        if (i % 10 == 1)
            records << u"--txt-record="_s + name + u",none"_s;
        else if (i % 10 != 0)
            records << u"--mx-host="_s + name + u",mail."_s + name + u",10"_s;
    }
    return records;
}

// The bare loop: c-ares, 16 questions in flight, no verdicts kept beyond counting.
struct TBareLoop
{
    ares_channel Channel = nullptr;
    std::vector<QByteArray> Names;
    std::vector<int> Later;  // domains without MX, to ask for A and AAAA
    int Next = 0, InFlight = 0, Answers = 0;

    static void OnMx(void *arg, int status, int, unsigned char *, int)
    {
        auto *q = static_cast<std::pair<TBareLoop *, int> *>(arg);
        --q->first->InFlight;
        ++q->first->Answers;
        if (status == ARES_ENODATA)
            q->first->Later.push_back(q->second);
        delete q;
    }
    static void OnAddress(void *arg, int, int, unsigned char *, int)
    {
        auto *self = static_cast<TBareLoop *>(arg);
        --self->InFlight;
        ++self->Answers;
    }
    double Run(const QString &server)
    {
        ares_options o{};
        o.timeout = 2000;
        o.tries = 2;
        ares_init_options(&Channel, &o, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
        ares_set_servers_ports_csv(Channel, server.toLatin1().constData());
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (!Later.empty() && InFlight + 2 <= 16) {
                const int d = Later.back();
                Later.pop_back();
                InFlight += 2;
                ares_query(Channel, Names[size_t(d)].constData(), 1, 1, &OnAddress, this);
                ares_query(Channel, Names[size_t(d)].constData(), 1, 28, &OnAddress, this);
            }
            while (InFlight < 16 && Next < int(Names.size())) {
                ++InFlight;
                ares_query(Channel, Names[size_t(Next)].constData(), 1, 15, &OnMx,
                           new std::pair<TBareLoop *, int>(this, Next));
                ++Next;
            }
            if (InFlight == 0 && Later.empty())
                break;
            ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
            const int mask = ares_getsock(Channel, sockets, ARES_GETSOCK_MAXNUM);
            pollfd fds[ARES_GETSOCK_MAXNUM];
            int n = 0;
            for (int k = 0; k < ARES_GETSOCK_MAXNUM; ++k) {
                const short events = short((ARES_GETSOCK_READABLE(mask, k) ? POLLIN : 0)
                                           | (ARES_GETSOCK_WRITABLE(mask, k) ? POLLOUT : 0));
                if (events)
                    fds[n++] = {sockets[k], events, 0};
            }
            timeval most{1, 0}, wait{};
            const timeval *t = ares_timeout(Channel, &most, &wait);
            poll(fds, nfds_t(n), int(t->tv_sec * 1000 + t->tv_usec / 1000) + 1);
            bool any = false;
            for (int k = 0; k < n; ++k)
                if (fds[k].revents) {
                    any = true;
                    ares_process_fd(Channel, fds[k].revents & POLLIN ? fds[k].fd : ARES_SOCKET_BAD,
                                    fds[k].revents & POLLOUT ? fds[k].fd : ARES_SOCKET_BAD);
                }
            if (!any)
                ares_process_fd(Channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        ares_destroy(Channel);
        return ms;
    }
};

double BareLoopMs(int domains, const QString &server, int &answers)
{
    double best = 1e18;
    for (int run = 0; run < 2; ++run) {
        TBareLoop loop;
        for (int i = 0; i < domains; ++i)
            loop.Names.push_back(DomainName(i));
        best = std::min(best, loop.Run(server));
        answers = loop.Answers;
    }
    return best;
}

void Write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
}

// One run of the command over the file's lines; the longest stall of the
// window's event loop during it goes to `stallMs`.
double RunCommand(const QString &file, int &removed, double &stallMs)
{
    FmMain->AddressList()->Clear();
    FmMain->ImportFromTextDialog()->selectFile(file);
    FmMain->actImportFromTextAccept();
    QCoreApplication::processEvents();
    const int before = FmMain->AddressList()->Count();
    QElapsedTimer beat;
    qint64 last = 0, longest = 0, longestEnd = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestEnd = now;
        }
        last = now;
    });
    GuiTest::AnswerNextBox(QMessageBox::Yes);
    QElapsedTimer timer;
    timer.start();
    beat.start();
    ticker.start();
    FmMain->findChild<QAction *>(u"actFilterDeadDomains"_s)->trigger();
    while (FmMain->IsFilterRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = timer.nsecsElapsed() / 1e6;
    ticker.stop();
    removed = before - FmMain->AddressList()->Count();
    stallMs = longest / 1e6;
    std::printf("        the longest stall ended %.0f ms into the run, which ended at %.0f ms\n", longestEnd / 1e6, ms);
    return ms;
}

// How long the resolver takes to end its wait once a stop is asked for.
double StopMs()
{
    TestDns::TCraftedServer quiet([](const QByteArray &, int &) { return QByteArray(); });
    std::atomic<bool> stop{false};
    std::vector<std::string> domains{"one.test", "two.test"};
    TResolverOptions options;
    options.Servers = quiet.Address();
    TDomainResolver resolver(domains, options, [&stop] { return stop.load(); });
    QElapsedTimer timer;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        timer.start();
        stop = true;
    });
    resolver.WaitFor(0);
    const double ms = timer.nsecsElapsed() / 1e6;
    stopper.join();
    return ms;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool isolated = TestDns::EnterLoopbackOnlyNetwork();
    TApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int domains = args.value(0, u"10000"_s).toInt();
    const int lines = args.value(1, u"1000000"_s).toInt();
    std::printf("network: %s\n", isolated ? "a namespace of its own, loopback only" : "the machine's, 127.0.0.1 only");

    TestDns::TDnsmasq server;
    if (!server.Start(Records(domains)))
        qFatal("%s", qPrintable(server.Error()));
    qputenv("SORVANTA_DNS_SERVER", server.Address().toUtf8());
    QTemporaryDir dir;

    int answers = 0;
    const double loopMs = BareLoopMs(domains, server.Address(), answers);
    std::printf("bare c-ares loop, 16 in flight: %d domains, %d answers in %.0f ms\n", domains, answers, loopMs);

    BenchWindow::StartProgram();
    const QString one = dir.filePath(u"domains.txt"_s);
    QByteArray text;
    for (int i = 0; i < domains; ++i)
        text += "ann@" + DomainName(i) + '\n';
    Write(one, text);
    int removed = 0;
    double stall = 0;
    const double domainsMs = RunCommand(one, removed, stall);
    std::printf("domains %9d lines   run %7.0f ms = %5.2f x the bare loop  removed %d  longest stall %.0f ms\n",
                domains, domainsMs, domainsMs / loopMs, removed, stall);

    const QString many = dir.filePath(u"lines.txt"_s);
    text.clear();
    text.reserve(qsizetype(lines) * 32);
    for (int j = 0; j < lines; ++j) {
        QByteArray domain = DomainName(j % domains);
        if (j % 3 == 0)
            domain = domain.toUpper();
        text += "user" + QByteArray::number(j) + '@' + domain + '\n';
    }
    Write(many, text);
    text.clear();
    const double mawkMs = BenchSupport::MawkDedupeMs(many);
    {
        const QByteArray bytes = BenchSupport::ReadAll(many);
        QElapsedTimer timer;
        timer.start();
        const TDomainPlan plan = TDomainPlan::Of(TListText::FromUtf8(bytes));
        std::printf("plan    %9d lines   the distinct domains counted in %.0f ms (%zu domains)\n", plan.Lines,
                    timer.nsecsElapsed() / 1e6, plan.Domains.size());
    }
    const double linesMs = RunCommand(many, removed, stall);
    const double budget = 1.5 * loopMs + 0.25 * mawkMs;
    std::printf("lines   %9d lines   run %7.0f ms = %5.2f x (the bare loop + mawk dedupe / 4: %.0f + %.0f ms)  "
                "within 1.5 x loop + 0.25 x mawk (%.0f ms): %s  removed %d  longest stall %.0f ms\n",
                lines, linesMs, linesMs / (loopMs + 0.25 * mawkMs), loopMs, 0.25 * mawkMs, budget,
                linesMs <= budget ? "yes" : "NO", removed, stall);
    std::printf("stop    the resolver's wait ends %.1f ms after the stop request\n", StopMs());
    std::fflush(stdout);
    FmInvalidEmails->close();
    GuiTest::AnswerNextBox(QMessageBox::Yes);
    FmMain->close();
    return 0;
}
