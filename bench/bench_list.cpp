// The address list in the real main window on the offscreen platform: filter
// runs through the real workers and hand-over, and text import and export.
// Prints wall time and peak memory per case, and for the filters the time of
// the same filter rule over the same lines without any window or thread.
//
// Also Export To Excel and Import From Excel of the same lines.
// Usage: bench_list [lines...]   (default: 100000 1000000)
// Every case runs in a fresh copy of this program, so that each peak RSS is its own.

#include "common/uDataType.h"
#include "filters/uEmailFilterObj.h"
#include "filters/uPatternText.h"
#include "forms/uAddressList.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmMain.h"
#include "spreadsheet/uSpreadsheetServer.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "uBenchSupport.h"

#include <cstdio>
#include <cstring>

namespace {

using BenchSupport::PeakRssMb;


// Lines of about 24 characters; `percent` of them are of the kind the filter removes,
// spread evenly through the list.
QStringList MakeLines(const QString &kind, int n, int percent)
{
    QStringList lines;
    lines.reserve(n);
    // Duplicates: n - unique lines repeat an earlier address in other case, in scattered places.
    const qint64 unique = qMax<qint64>(1, qint64(n) * (100 - percent) / 100);
    for (int i = 0; i < n; ++i) {
        if (kind == u"duplicate") {
            const QString address = QStringLiteral("user%1@example.com").arg(qint64(i) * 7919 % unique);
            lines << (i >= unique ? address.toUpper() : address);
            continue;
        }
        const bool goes = (qint64(i) * 7919 % 100) < percent;
        if (!goes)
            lines << QStringLiteral("user%1@example.com").arg(qint64(i) * 7919 % 10000019);
        else if (kind == u"invalid")
            lines << QStringLiteral("user %1@example.com").arg(i);
        else
            lines << QStringLiteral("user%1@sales.example.com").arg(i);
    }
    return lines;
}

// The filter rule alone, over the same lines, on this thread.
qint64 RuleAloneMs(const QString &kind, const QStringList &lines, int *removed)
{
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    if (kind == u"invalid") {
        for (const QString &line : lines)
            count += !IsValidEmail(line);
    } else if (kind == u"duplicate") {
        THashedStringList copy;
        for (const QString &line : lines)
            copy.Add(line);
        for (int i = copy.Count() - 1; i >= 0; --i)
            count += copy.LastIndexOfFoldedLine(i) > i;
    } else {
        const QStringList fragments = PatternText::Fragments(QStringLiteral("sales"));
        for (const QString &line : lines) {
            const QString lower = PatternText::LowerAscii(line);
            for (const QString &f : fragments)
                if (PatternText::Occurs(f, lower)) {
                    ++count;
                    break;
                }
        }
    }
    *removed = count;
    return timer.elapsed();
}

void StartProgram()
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    AppStart::CreateForms();
    FmMain->resize(1280, 1000);
    FmMain->show();
    QCoreApplication::processEvents();
}

void WaitForRunEnd()
{
    while (FmMain->IsFilterRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int FilterCase(const QString &kind, int n, int percent)
{
    const QStringList lines = MakeLines(kind, n, percent);
    int ruleRemoved = 0;
    const qint64 ruleMs = RuleAloneMs(kind, lines, &ruleRemoved);

    StartProgram();
    QElapsedTimer timer;
    timer.start();
    FmMain->AddressList()->Append(lines.join(QStringLiteral("\r\n")));
    QCoreApplication::processEvents();
    const qint64 loadMs = timer.elapsed();
    const long rssLoaded = PeakRssMb();

    timer.restart();
    if (kind == u"delete") {
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<TFmDeleteEmails *>(QApplication::activeModalWidget());
            dialog->edtInclude->setText(QStringLiteral("sales"));
            dialog->btnOK->click();
        });
        FmMain->actDeleteEmails->trigger();
    } else {
        (kind == u"invalid" ? FmMain->actFilterInvalid : FmMain->actFilterDuplicate)->trigger();
    }
    WaitForRunEnd();
    const qint64 runMs = timer.elapsed();
    const int left = FmMain->AddressList()->Count();

    std::printf("%-9s %8d lines %3d%%  run %7lld ms  removed %7d (rule alone: %4lld ms, %7d)  "
                "list load %6lld ms  peak RSS %5ld MB (%ld MB after load)\n",
                qPrintable(kind), n, percent, static_cast<long long>(runMs), n - left,
                static_cast<long long>(ruleMs), ruleRemoved, static_cast<long long>(loadMs), PeakRssMb(),
                rssLoaded);
    std::fflush(stdout);
    return n - left == ruleRemoved ? 0 : 1;
}

int TextCase(const QString &what, int n, const QString &folder)
{
    const QString file = folder + QStringLiteral("/list.txt");
    if (what == u"import") {
        const QStringList lines = MakeLines(QStringLiteral("invalid"), n, 0);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n") < 0)
            return 2;
    }
    StartProgram();
    if (what == u"export")
        FmMain->AddressList()->Append(MakeLines(QStringLiteral("invalid"), n, 0).join(QStringLiteral("\r\n")));
    QFileDialog *dialog = what == u"import" ? FmMain->ImportFromTextDialog() : FmMain->ExportToTextDialog();
    dialog->selectFile(file);
    const long rssBefore = PeakRssMb();
    QElapsedTimer timer;
    timer.start();
    if (what == u"import")
        FmMain->actImportFromTextAccept();
    else
        FmMain->actExportToTextAccept();
    const qint64 ms = timer.elapsed();
    QCoreApplication::processEvents();
    const qint64 paintedMs = timer.elapsed();
    std::printf("%-9s %8d lines       %s %7lld ms  (with first paint %lld ms)  count %d  peak RSS %5ld MB (%ld MB "
                "before)\n",
                qPrintable(what), n, what == u"import" ? "append" : "write ", static_cast<long long>(ms),
                static_cast<long long>(paintedMs), FmMain->AddressList()->Count(), PeakRssMb(), rssBefore);
    std::fflush(stdout);
    return 0;
}

// Export To Excel of n lines, and Import From Excel of the workbook it wrote,
// both through the real commands (the picker and the closing box answered here).
int SpreadsheetCase(int n)
{
    QString written;
    SetWorkbookHandOff([&](const QString &path) { written = path; });
    StartProgram();
    FmMain->AddressList()->Append(MakeLines(QStringLiteral("invalid"), n, 0).join(QStringLiteral("\r\n")));
    QElapsedTimer timer;
    timer.start();
    FmMain->actExportToExcelExecute();
    const qint64 exportMs = timer.elapsed();
    if (written.isEmpty())
        return 1;
    const long rssExport = PeakRssMb();

    FmMain->AddressList()->Clear();
    FmMain->ImportFromExcelDialog()->selectFile(written);
    QTimer::singleShot(0, [] {
        auto *picker = qobject_cast<TFmImportFromExcel *>(QApplication::activeModalWidget());
        picker->lbSheets->setCurrentRow(0);
        picker->lbColumns->setCurrentRow(0);
        picker->chkIgnore1stRow->setChecked(true);
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
        picker->btnOKClick();
    });
    timer.restart();
    FmMain->actImportFromExcelAccept();
    const qint64 importMs = timer.elapsed();
    std::printf("xlsx      %8d lines       export %7lld ms (peak RSS %ld MB)  import %7lld ms  count %d  peak RSS "
                "%5ld MB\n",
                n, static_cast<long long>(exportMs), rssExport, static_cast<long long>(importMs),
                FmMain->AddressList()->Count(), PeakRssMb());
    std::fflush(stdout);
    QDir(QFileInfo(written).absolutePath()).removeRecursively();
    return FmMain->AddressList()->Count() == n ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], "--filter") == 0)
        return FilterCase(QString::fromLatin1(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc >= 3 && std::strcmp(argv[1], "--xlsx") == 0)
        return SpreadsheetCase(std::atoi(argv[2]));
    if (argc >= 5 && std::strcmp(argv[1], "--text") == 0)
        return TextCase(QString::fromLatin1(argv[2]), std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));

    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    QTemporaryDir dir;
    int failures = 0;
    auto run = [&](const QStringList &args) { failures += !BenchSupport::RunInChild(args); };
    for (int n : sizes) {
        for (const char *kind : {"invalid", "duplicate", "delete"})
            for (int percent : {10, 50})
                run({u"--filter"_qs, QString::fromLatin1(kind), QString::number(n), QString::number(percent)});
        run({u"--text"_qs, u"import"_qs, QString::number(n), dir.path()});
        run({u"--text"_qs, u"export"_qs, QString::number(n), dir.path()});
        run({u"--xlsx"_qs, QString::number(n)});
    }
    return failures == 0 ? 0 : 1;
}
