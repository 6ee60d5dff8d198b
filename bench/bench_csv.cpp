// Import From CSV and Delete Emails Listed In File in the real main window on
// the offscreen platform, through the real commands, each beside mawk doing
// the same job on the same files in the same run:
//   csv     the address column of a 10-column CSV file through the picker,
//           beside  mawk -F, '{print $2}' file
//   listed  a list against a suppression file of a tenth of its size, beside
//           mawk 'NR==FNR{s[tolower($0)];next}!(tolower($0) in s)' sup list
//           and the list left checked line for line against mawk's output.
//
// Usage: bench_csv [rows]   (default: 1000000)
// Every case runs in a fresh copy of this program, so that each peak RSS is its own.

#include "common/uLargeMemory.h"
#include "textarea/uAddressList.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "uBenchSupport.h"
#include "uBenchWindow.h"

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using BenchWindow::Child;
using BenchWindow::StartProgram;

using BenchSupport::ReadAll;
using BenchSupport::ReferenceMs;

// Wall time of a reference command, in ms (the best of two runs); its output
// goes to `out` when one is given.
void Write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
}

// A CRM export: ten columns, the address second, quoted names and companies
// with commas further on, CR LF.
void WriteCsv(const QString &file, int rows)
{
    QByteArray text("id,email,first,last,company,city,country,phone,signup,note\r\n");
    text.reserve(qsizetype(rows) * 110);
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += n + ",user" + n + "@example" + QByteArray::number(i % 997) + ".com,Ann" + n + ",Lee,\"ACME " + n
                + ", Inc.\",Springfield,US,+1 555 " + QByteArray::number(i % 10000) + ",2024-01-0"
                + QByteArray::number(1 + i % 9) + ",\"said \"\"hi\"\"\"\r\n";
    }
    Write(file, text);
}

// A list of addresses in mixed case, and a suppression file of rows / 10
// addresses: half of them on the list in another case, half not.
void WriteListed(const QString &list, const QString &sup, int rows)
{
    QByteArray text;
    text.reserve(qsizetype(rows) * 32);
    for (int i = 0; i < rows; ++i)
        text += (i % 3 ? "user" : "User") + QByteArray::number(i) + "@Mail" + QByteArray::number(i % 499)
                + ".example.com\n";
    Write(list, text);
    QByteArray s;
    for (int i = 0; i < rows / 10; ++i) {
        const int k = i % 2 ? i * 10 : rows + i;
        s += "USER" + QByteArray::number(k) + "@mail" + QByteArray::number(k % 499) + ".EXAMPLE.com\n";
    }
    Write(sup, s);
}

// The list's lines without the empty line after the last.
QList<QByteArray> ListLines()
{
    QList<QByteArray> lines = FmMain->AddressList()->Utf8Text().toByteArray().split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int CsvCase(const QString &file, const QString &reference, double mawkMs)
{
    StartProgram();
    FmMain->ImportFromCsvDialog()->selectFile(file);
    BenchWindow::AnswerPickerSoon(1, true);
    QElapsedTimer timer;
    timer.start();
    FmMain->actImportFromCsvAccept();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    QList<QByteArray> expected = ReadAll(reference).split('\n');
    expected.removeFirst();  // the header, which the import skips
    while (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    const bool same = ListLines() == expected;
    std::printf("csv     %9d rows   import through the picker %7.0f ms = %5.2f x mawk -F, '{print $2}' (%.0f ms)  "
                "peak %ld MB  column %s mawk's\n",
                FmMain->AddressList()->Count(), ms, ms / mawkMs, mawkMs, BenchSupport::PeakRssMb(),
                same ? "equal to" : "DIFFERS from");
    std::fflush(stdout);
    return same ? 0 : 1;
}

int ListedCase(const QString &list, const QString &sup, const QString &reference, double mawkMs)
{
    StartProgram();
    FmMain->ImportFromTextDialog()->selectFile(list);
    FmMain->actImportFromTextAccept();
    QCoreApplication::processEvents();
    const int before = FmMain->AddressList()->Count();
    FmMain->DeleteListedDialog()->selectFile(sup);
    QElapsedTimer timer;
    timer.start();
    FmMain->actDeleteListedAccept();
    while (FmMain->IsFilterRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = timer.nsecsElapsed() / 1e6;
    QList<QByteArray> expected = ReadAll(reference).split('\n');
    while (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    const bool same = ListLines() == expected;
    std::printf("listed  %9d lines  run %7.0f ms = %5.2f x mawk anti-join (%.0f ms)  removed %d  peak %ld MB  "
                "list left %s mawk's output\n",
                before, ms, ms / mawkMs, mawkMs, before - FmMain->AddressList()->Count(), BenchSupport::PeakRssMb(),
                same ? "identical to" : "DIFFERS from");
    std::fflush(stdout);
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // As the program itself runs (src/main.cpp).
    LargeMemory::StartAgainWithHugePageAllocations(argv);
    TApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--csv")
        return CsvCase(args.value(1), args.value(2), args.value(3).toDouble());
    if (args.value(0) == u"--listed")
        return ListedCase(args.value(1), args.value(2), args.value(3), args.value(4).toDouble());

    const int rows = args.isEmpty() ? 1000000 : args.value(0).toInt();
    QTemporaryDir dir;
    int failures = 0;

    const QString csv = dir.filePath(u"export.csv"_s), column = dir.filePath(u"column.txt"_s);
    WriteCsv(csv, rows);
    const double csvMawk = ReferenceMs(u"mawk"_s, {u"-F,"_s, u"{print $2}"_s, csv}, column);
    failures += !BenchSupport::RunInChild({u"--csv"_s, csv, column, QString::number(csvMawk)});
    QFile::remove(csv);

    const QString list = dir.filePath(u"list.txt"_s), sup = dir.filePath(u"suppression.txt"_s),
                  left = dir.filePath(u"left.txt"_s);
    WriteListed(list, sup, rows);
    const double listedMawk =
        ReferenceMs(u"mawk"_s, {u"NR==FNR{s[tolower($0)];next}!(tolower($0) in s)"_s, sup, list}, left);
    failures += !BenchSupport::RunInChild({u"--listed"_s, list, sup, left, QString::number(listedMawk)});
    return failures == 0 ? 0 : 1;
}
