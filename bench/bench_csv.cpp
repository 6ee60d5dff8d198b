// Import From CSV and Delete Emails Listed In File in the real main window on
// the offscreen platform, through the real commands, each beside mawk doing
// the same job on the same files in the same run:
//   csv     the address column of a 10-column CSV file through the picker,
//           beside  mawk -F, '{print $2}' file
//   listed  a list against a suppression file of a tenth of its size, beside
//           mawk 'NR==FNR{s[tolower($0)];next}!(tolower($0) in s)' sup list
//           and the list left checked line for line against mawk's output.
//   --suppression   Delete Emails Listed In File with files made to cost the
//           most, each beside the same mawk anti-join, and the text each holds
//           per second and the peak beside the bound of its row:
//           32,768 entries crafted to share one slot under FNV-1a, and as many
//           random ones, over a list of 100,000 lines (the crafted case should
//           cost no more than twice the random one); a text file of 50 MB
//           (about twice the file + 150 MB at most, 100 MB/s at least), and
//           one of 50 MB of bare domains; the
//           workbook whose one 32,767-letter shared string fills 10,000 cells,
//           as .xlsx and renamed .csv (twice the text it holds + 150 MB).
//
// Usage: bench_csv [rows]   (default: 1000000)
//        bench_csv --suppression [folder]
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
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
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

// FNV-1a over the folded code units of an ASCII text.
quint64 Fnv1a(const QByteArray &folded)
{
    quint64 h = 1469598103934665603ull;
    for (const char c : folded)
        h = (h ^ uchar(c)) * 1099511628211ull;
    return h;
}

// Addresses whose FNV-1a hashes share their low 16 bits, one slot of a table
// of 65,536: "ANN.<n><a><b><c>@COLLIDE.TEST", the last letter before "@"
// worked out from the state of the hash before it (a step of FNV-1a can be
// undone on the low bits: its factor is odd).
QList<QByteArray> FnvCollisions(int count)
{
    const QByteArray alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ._-+";
    const QByteArray suffix = "@COLLIDE.TEST";
    const quint64 factor = 1099511628211ull;
    quint64 inverse = factor;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - factor * inverse;
    quint64 wanted = 0;
    for (qsizetype i = suffix.size() - 1; i >= 0; --i)
        wanted = (wanted * inverse) ^ uchar(suffix[i]);
    QList<QByteArray> found;
    for (int n = 0; found.size() < count; ++n) {
        const QByteArray prefix = "ANN." + QByteArray::number(n);
        const quint64 start = Fnv1a(prefix);
        for (const char a : alphabet)
            for (const char b : alphabet) {
                const quint64 s = (((start ^ uchar(a)) * factor) ^ uchar(b)) * factor;
                const quint64 c = ((wanted * inverse) ^ s) & 0xFFFF;
                if (c < 0x80 && alphabet.contains(char(c)) && found.size() < count)
                    found << prefix + a + b + char(c) + suffix;
            }
    }
    return found;
}

// A suppression file of these entries (lower case) and a list of 100,000
// lines, every fourth an entry in upper case, the others addresses that are
// not entries.
void WriteSuppressionCase(const QString &list, const QString &sup, const QList<QByteArray> &entries)
{
    QByteArray s;
    for (const QByteArray &entry : entries)
        s += entry.toLower() + '\n';
    Write(sup, s);
    QByteArray l;
    for (int i = 0; i < 100000; ++i)
        l += (i % 4 == 0 ? entries[(i / 4) % entries.size()] : "bo." + QByteArray::number(i) + "@other.test") + '\n';
    Write(list, l);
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

// The text a suppression file holds: its size, or for a workbook the
// `held` bytes given.
int ListedCase(const QString &list, const QString &sup, const QString &reference, double mawkMs,
               qint64 held = 0, const QString &label = QStringLiteral("listed "))
{
    StartProgram();
    FmMain->ImportFromTextDialog()->selectFile(list);
    FmMain->actImportFromTextAccept();
    QCoreApplication::processEvents();
    const int before = FmMain->AddressList()->Count();
    const long rssBefore = BenchSupport::CurrentRssMb();
    FmMain->DeleteListedDialog()->selectFile(sup);
    const bool workbook = held > 0;
    if (workbook)
        BenchWindow::AnswerPickerSoon(0, false);
    else
        held = QFileInfo(sup).size();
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
    std::printf("%s %9d lines  run %7.0f ms = %5.2f x mawk anti-join (%.0f ms)  removed %d  peak %ld MB  "
                "list left %s mawk's output\n",
                qPrintable(label), before, ms, ms / mawkMs, mawkMs, before - FmMain->AddressList()->Count(),
                BenchSupport::PeakRssMb(), same ? "identical to" : "DIFFERS from");
    if (held >= (1 << 20))
        std::printf("%-17s suppression text %.1f MB at %.0f MB/s (at least 100); peak %ld MB, %ld MB with the list "
                    "loaded (at most 2 x text + 150 = %.0f MB)\n",
                    "", held / 1e6, held / 1e3 / ms, BenchSupport::PeakRssMb(), rssBefore, 2 * held / 1e6 + 150);
    if (!workbook && held >= (1 << 20)) {
        // The same file through Import From Text, whose bound this is.
        FmMain->ImportFromTextDialog()->selectFile(sup);
        timer.restart();
        FmMain->actImportFromTextAccept();
        QCoreApplication::processEvents();
        const double importMs = timer.nsecsElapsed() / 1e6;
        std::printf("%-17s the same file through Import From Text: %.0f ms, %.0f MB/s; peak %ld MB\n", "", importMs,
                    held / 1e3 / importMs, BenchSupport::PeakRssMb());
    }
    std::fflush(stdout);
    return same ? 0 : 1;
}

// One case of --suppression: mawk's anti-join of the text the file holds
// (`text`, the file itself for a text file) over the list, then the command.
bool SuppressionCase(const QString &label, const QString &list, const QString &sup, const QString &text,
                     qint64 held, const QString &left,
                     const QString &program = u"NR==FNR{s[tolower($0)];next}!(tolower($0) in s)"_s)
{
    const double mawkMs = ReferenceMs(u"mawk"_s, {program, text, list}, left);
    return BenchSupport::RunInChild(
        {u"--listed"_s, list, sup, left, QString::number(mawkMs), QString::number(held), label});
}

int Suppression(const QString &folderArg)
{
    QTemporaryDir dir;
    const QString folder = QDir(folderArg.isEmpty() ? dir.path() : folderArg).absolutePath();
    QDir().mkpath(folder);
    const auto path = [&](const char *name) -> QString { return folder + u'/' + QLatin1String(name); };
    const QString list = path("list.txt"), left = path("left.txt");
    bool ok = true;

    // Entries that share one slot under FNV-1a, and random ones.
    WriteSuppressionCase(list, path("crafted.txt"), FnvCollisions(32768));
    ok = SuppressionCase(u"crafted"_s, list, path("crafted.txt"), path("crafted.txt"), 0, left) && ok;
    QList<QByteArray> random;
    QRandomGenerator generator(28);
    for (int i = 0; i < 32768; ++i)
        random << "ANN." + QByteArray::number(generator.bounded(1 << 30)) + "@RANDOM.TEST";
    WriteSuppressionCase(list, path("random.txt"), random);
    ok = SuppressionCase(u"random "_s, list, path("random.txt"), path("random.txt"), 0, left) && ok;

    // A text file of 50 MB: 2 million addresses, a tenth of them on the list.
    // (Each file is written and its bytes freed before the command runs: a
    // child process starts with its parent's peak memory as its own.)
    {
        QByteArray s;
        s.reserve(52 << 20);
        for (int i = 0; s.size() < 50000000; ++i)
            s += "user" + QByteArray::number(i) + "@mail" + QByteArray::number(i % 499) + ".example.com\n";
        Write(path("big.txt"), s);
        QByteArray l;
        for (int i = 0; i < 100000; ++i)
            l += (i % 10 == 0 ? "USER" : "bo") + QByteArray::number(i * 7) + "@Mail"
                 + QByteArray::number((i * 7) % 499) + ".example.com\n";
        Write(list, l);
    }
    ok = SuppressionCase(u"text   "_s, list, path("big.txt"), path("big.txt"), 0, left) && ok;

    // A text file of 50 MB of bare domains, half the list's lines at one.
    {
        QByteArray s;
        s.reserve(52 << 20);
        for (int i = 0; s.size() < 50000000; ++i)
            s += "domain" + QByteArray::number(i) + ".example\n";
        Write(path("domains.txt"), s);
        QByteArray l;
        for (int i = 0; i < 100000; ++i)
            l += "a" + QByteArray::number(i) + (i % 2 ? "@DOMAIN" : "@elsewhere") + QByteArray::number(i * 13)
                 + ".example\n";
        Write(list, l);
    }
    ok = SuppressionCase(u"domains"_s, list, path("domains.txt"), path("domains.txt"), 0, left,
                         u"NR==FNR{s[tolower($0)];next}{l=tolower($0);d=l;sub(/.*@/,\"\",d)}!((l in s)||(d in s))"_s)
         && ok;

    // The workbook of one 32,767-letter shared string in 10,000 cells, as
    // bench_spreadsheet makes it, and its text as a file for mawk.
    const QString maker = QCoreApplication::applicationDirPath() + u"/bench_spreadsheet"_s;
    if (QProcess::execute(maker, {u"--step"_s, u"make-small-but-big"_s, folder}) != 0) {
        std::printf("the workbooks of bench_spreadsheet could not be made\n");
        return 1;
    }
    qint64 held = 0;
    {
        QByteArray letters;
        for (int i = 0; i < 32767; ++i)
            letters += char('a' + (i * 7 + i / 26) % 26);
        QByteArray text;
        for (int r = 0; r < 10000; ++r)
            text += letters + '\n';
        Write(path("letters.txt"), text);
        Write(list, "ann@example.com\n" + letters.toUpper() + "\nbo@example.com\n");
        held = text.size();
    }
    ok = SuppressionCase(u".xlsx  "_s, list, path("long-shared-string.xlsx"), path("letters.txt"), held, left) && ok;
    QFile::copy(path("long-shared-string.xlsx"), path("long-shared-string.csv"));
    ok = SuppressionCase(u"as .csv"_s, list, path("long-shared-string.csv"), path("letters.txt"), held, left) && ok;
    return ok ? 0 : 1;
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
        return ListedCase(args.value(1), args.value(2), args.value(3), args.value(4).toDouble(),
                          args.value(5).toLongLong(), args.value(6, u"listed "_s));
    if (args.value(0) == u"--suppression")
        return Suppression(args.value(1));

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
