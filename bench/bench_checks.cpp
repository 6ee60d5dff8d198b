// The five Check Addresses commands in the real main window on the offscreen
// platform, each run through its command on a list of addresses over 50,000
// distinct domains in which about a tenth of the lines are what the command
// looks for, beside mawk's case-blind dedupe of the same file in the same run:
//   mawk '!seen[tolower($0)]++' file
// The list: local parts "user<i>" (a tenth of them role accounts), domains
// from a pool of 50,000: companies, well-known providers, disposable domains
// and subdomains of them, look-alikes with a Cyrillic letter; a tenth of the
// lines a typing slip of a well-known provider's domain, each slip on one
// line only (a slip that several lines share is taken to exist); a tenth a
// second spelling of an earlier line's mailbox (upper case, fullwidth letters
// or an A-label of its domain).
//
// Usage: bench_checks [lines...]   (default: 1000000)
//        bench_checks --run FILE COMMAND MAWK-MS   one command on a list file, in this process
//        bench_checks --worker FILE COMMAND        the command's worker alone, without a window
//        bench_checks --write FILE LINES           the list alone
// Every run is a fresh copy of this program, so that each peak RSS is its own.

#include "common/uLargeMemory.h"
#include "filters/uAddressChecks.h"
#include "filters/uAddressLists.h"
#include "filters/uCheckFilters.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmMain.h"
#include "textarea/uAddressList.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "uBenchSupport.h"
#include "uBenchWindow.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using AddressLists::TList;

constexpr int DistinctDomains = 50000;

// Well-known domains' names one slip away that Fix Domain Typos mends, as
// many as asked for, each once.
std::vector<QByteArray> Slips(int count)
{
    std::vector<QByteArray> slips;
    const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    for (const std::string_view domain : AddressLists::Entries(TList::FreeDomains)) {
        const size_t dot = domain.find('.');
        if (dot < 5 || dot == std::string_view::npos)
            continue;
        for (size_t k = 0; k < dot && int(slips.size()) < count; ++k)
            for (const char c : std::string_view(letters, 26)) {
                std::string slip(domain);
                slip[k] = c;
                if (slip != domain && AddressChecks::TypoFix(slip) == domain)
                    slips.push_back(QByteArray::fromStdString(slip));
                if (int(slips.size()) >= count)
                    break;
            }
        if (int(slips.size()) >= count)
            break;
    }
    return slips;
}

void WriteList(const QString &file, int lines)
{
    // The pool of domains: a tenth disposable (listed ones and subdomains),
    // a tenth look-alikes, a tenth well-known providers, the rest companies.
    std::vector<QByteArray> pool;
    const auto &disposable = AddressLists::Entries(TList::DisposableDomains);
    const auto &free = AddressLists::Entries(TList::FreeDomains);
    for (int k = 0; k < DistinctDomains; ++k) {
        switch (k % 10) {
        case 0: {
            const std::string_view listed = disposable[size_t(k / 10) % disposable.size()];
            pool.push_back((k % 20 ? QByteArray() : "mx" + QByteArray::number(k) + ".")
                           + QByteArray(listed.data(), qsizetype(listed.size())));
            break;
        }
        case 1:
            pool.push_back("sh\xD0\xBEp" + QByteArray::number(k) + ".com");  // a Cyrillic o
            break;
        case 2: {
            const std::string_view known = free[size_t(k / 10) % free.size()];
            pool.push_back(QByteArray(known.data(), qsizetype(known.size())));
            break;
        }
        default:
            pool.push_back("company" + QByteArray::number(k) + ".example" + QByteArray::number(k % 7) + ".com");
        }
    }
    const char *roles[] = {"info", "sales", "support", "noreply", "admin", "webmaster", "abuse", "postmaster"};
    const std::vector<QByteArray> slips = Slips(lines / 10 + 1);
    QByteArray text;
    text.reserve(qsizetype(lines) * 36);
    size_t slip = 0;
    for (int i = 0; i < lines; ++i) {
        const QByteArray local = i % 10 == 3 ? QByteArray(roles[i % 8]) : "user" + QByteArray::number(i);
        if (i % 10 == 5 && slip < slips.size()) {
            text += local + '@' + slips[slip++] + '\n';
        } else if (i % 10 == 7 && i >= 10) {
            // an earlier line's mailbox in another spelling
            const int j = i - 7;
            const QByteArray domain = pool[size_t(j * 7919) % pool.size()];
            text += "USER" + QByteArray::number(j) + '@' + domain.toUpper() + '\n';
        } else {
            text += local + '@' + pool[size_t(i * 7919) % pool.size()] + '\n';
        }
    }
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file));
}

int CommandCase(const QString &file, const QString &command, double mawkMs)
{
    BenchWindow::StartProgram();
    FmMain->ImportFromTextDialog()->selectFile(file);
    FmMain->actImportFromTextAccept();
    QCoreApplication::processEvents();
    const int before = FmMain->AddressList()->Count();
    const QByteArray text = FmMain->AddressList()->Utf8Text().toByteArray();
    // The dialog of Filter Duplicate Mailboxes is answered with OK.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    answer.start(1);
    QElapsedTimer timer;
    timer.start();
    FmMain->findChild<QAction *>(command)->trigger();
    while (FmMain->IsFilterRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = timer.nsecsElapsed() / 1e6;
    const int after = FmMain->AddressList()->Count();
    const QByteArray now = FmMain->AddressList()->Utf8Text().toByteArray();
    int changed = 0;
    if (after == before) {
        const QList<QByteArray> a = text.split('\n'), b = now.split('\n');
        for (qsizetype k = 0; k < std::min(a.size(), b.size()); ++k)
            changed += a[k] != b[k];
    }
    std::printf("%-28s %9d lines  run %7.0f ms = %5.2f x mawk dedupe (%.0f ms)  removed %d  changed %d  peak %ld MB\n",
                qPrintable(command), before, ms, ms / mawkMs, mawkMs, before - after, changed,
                BenchSupport::PeakRssMb());
    std::fflush(stdout);
    return 0;
}

// The command's worker alone on the same list, without a window: what the
// rules cost, apart from the list's edits and the result window.
int WorkerCase(const QString &file, const QString &command)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file));
    TListText list = TListText::FromUtf8(f.readAll());
    TFilterBaseObj *worker = command == u"actFilterRoleAccounts"
                                 ? static_cast<TFilterBaseObj *>(new TFilterRoleObj(std::move(list), true))
                             : command == u"actFilterDisposableDomains"
                                 ? static_cast<TFilterBaseObj *>(new TFilterDisposableObj(std::move(list), true))
                             : command == u"actFilterLookalikeDomains"
                                 ? static_cast<TFilterBaseObj *>(new TFilterLookalikeObj(std::move(list), true))
                             : command == u"actFixDomainTypos"
                                 ? static_cast<TFilterBaseObj *>(new TFixDomainTyposObj(std::move(list), true))
                                 : static_cast<TFilterBaseObj *>(new TFilterMailboxObj(std::move(list), true, false));
    int changes = 0;
    bool ended = false;
    worker->SetOnExportInvalidEmail([&](int, const QString &) { ++changes; }, false);
    worker->SetOnReplaceEmail([&](int, const QByteArray &) { ++changes; });
    worker->SetOnTerminate([&](TFilterBaseObj *) { ended = true; });
    QElapsedTimer timer;
    timer.start();
    worker->Start();
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%-28s worker alone %7.0f ms  lines gone or changed %d\n", qPrintable(command),
                timer.nsecsElapsed() / 1e6, changes);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // As the program itself runs (src/main.cpp).
    LargeMemory::StartAgainWithHugePageAllocations(argv);
    TApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--run")
        return CommandCase(args.value(1), args.value(2), args.value(3).toDouble());
    if (args.value(0) == u"--worker")
        return WorkerCase(args.value(1), args.value(2));
    // The list alone, for a profiler: --write FILE LINES
    if (args.value(0) == u"--write") {
        WriteList(args.value(1), args.value(2).toInt());
        return 0;
    }

    // The lists are read on first use: what that costs, each list apart.
    {
        QElapsedTimer timer;
        QStringList costs;
        for (const auto &[list, name] :
             {std::pair{TList::RoleAccounts, "role accounts"},
              std::pair{TList::DisposableDomains, "disposable domains"},
              std::pair{TList::DisposableAllowlist, "allowlist"}, std::pair{TList::FreeDomains, "free domains"},
              std::pair{TList::TypoDomains, "typo domains"}}) {
            timer.start();
            AddressLists::Holds(list, "example.com");
            costs << QStringLiteral("%1 %2 ms").arg(QLatin1String(name)).arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2);
        }
        std::printf("lists read on first use: %s\n", qPrintable(costs.join(QStringLiteral(", "))));
    }
    QStringList sizes = args;
    if (sizes.isEmpty())
        sizes << u"1000000"_s;
    QTemporaryDir dir;
    int failures = 0;
    for (const QString &size : sizes) {
        const QString file = dir.filePath(u"list-"_s + size + u".txt"_s);
        WriteList(file, size.toInt());
        const double mawkMs = BenchSupport::MawkDedupeMs(file);
        for (const char *command : {"actFilterRoleAccounts", "actFilterDisposableDomains", "actFilterLookalikeDomains",
                                    "actFixDomainTypos", "actFilterDuplicateMailboxes"})
            failures +=
                !BenchSupport::RunInChild({u"--run"_s, file, QString::fromLatin1(command), QString::number(mawkMs)});
        QFile::remove(file);
    }
    return failures == 0 ? 0 : 1;
}
