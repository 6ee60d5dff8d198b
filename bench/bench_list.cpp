// The address list in the real main window on the offscreen platform, through
// the real commands: Import From Text, the filter runs, Export To Text,
// Export To Excel and Import From Excel, a key typed at the end of the list
// (also with a screen reader listening), and the result window showing half a
// million lines.
//
// Every figure is printed beside a reference command run on the same file in
// the same run (mawk's case-blind dedupe for the filters, cat and wc -l for
// reading and writing), so that each line shows a ratio that does not depend
// on how busy the machine is.
//
// Usage: bench_list [lines...]            (default: 100000 1000000)
//        bench_list --filters [lines...]  only Import From Text and the filter runs
//        bench_list --import-memory MB...  peak memory of Import From Text for files of that size
//        bench_list --import-workbook FILE...  Import From Excel of column A of each workbook's
//                                              first sheet: time, peak memory, the text it added
//        bench_list --stop [lines...]  a duplicate run stopped half-way: click to bars back, then undo
//        bench_list --long-line MB...  Import From Text of a file that is one line of that size
//                                      (addresses joined with ", "), then keys along the line
//        bench_list --plane16-long-line  the same for a file holding every private-use character
//                                        of plane 16 on one line, then a line of 600 KB
// Every case runs in a fresh copy of this program, so that each peak RSS is its own.

#include "common/uLargeMemory.h"
#include "textarea/uAddressList.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmMain.h"
#include "forms/uFmProgress.h"
#include "textarea/uTextArea.h"
#include "spreadsheet/uSpreadsheetServer.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "uBenchSupport.h"
#include "uBenchWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using BenchWindow::Child;
using BenchWindow::StartProgram;

using BenchSupport::CurrentRssMb;
using BenchSupport::MawkDedupeMs;
using BenchSupport::PeakRssMb;
using BenchSupport::ReferenceMs;

// ---------------------------------------------------------------------------
// Data, made once per size by the parent

// Lines of about 24 characters; `percent` of them are of the kind the filter
// removes, spread evenly through the list. Written with CR LF.
void WriteList(const QString &path, const QString &kind, qint64 n, int percent)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    const qint64 unique = qMax<qint64>(1, n * (100 - percent) / 100);
    for (qint64 i = 0; i < n; ++i) {
        QByteArray line;
        if (kind == u"duplicate") {
            line = "user" + QByteArray::number(i * 7919 % unique) + "@example.com";
            if (i >= unique)
                line = line.toUpper();
        } else if (kind == u"extract") {
            // Lines as a mail program's export writes them; `percent` of them hold no address.
            line = (i * 7919 % 100) >= percent
                       ? "User " + QByteArray::number(i) + " <user" + QByteArray::number(i) + "@example.com>"
                       : "User " + QByteArray::number(i) + " (left the list)";
        } else if ((i * 7919 % 100) >= percent) {
            line = "user" + QByteArray::number(i * 7919 % 10000019) + "@example.com";
        } else if (kind == u"invalid" || kind == u"malformed") {
            line = "user " + QByteArray::number(i) + "@example.com";
        } else {
            line = "user" + QByteArray::number(i) + "@sales.example.com";
        }
        chunk += line + "\r\n";
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write(chunk);
}

// The case-blind dedupe of sort, which scales better than mawk's hash at ten
// million lines (it does not keep the order, so it is a floor, not the same job).
double SortDedupeMs(const QString &file)
{
    return ReferenceMs(u"env"_s, {u"LC_ALL=C"_s, u"sort"_s, u"-f"_s, u"-u"_s, file});
}

// ---------------------------------------------------------------------------
// Cases, each in a child process

// Import From Text of `file` through the command; the time includes the first paint.
double Import(const QString &file)
{
    QElapsedTimer timer;
    timer.start();
    FmMain->ImportFromTextDialog()->selectFile(file);
    FmMain->actImportFromTextAccept();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

void WaitForRunEnd()
{
    while (FmMain->IsFilterRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double Ratio(double ms, double referenceMs)
{
    return referenceMs > 0 ? ms / referenceMs : 0;
}

int ImportCase(const QString &file, double catMs, double wcMs)
{
    const long before = CurrentRssMb();
    StartProgram();
    const long started = CurrentRssMb();
    const double ms = Import(file);
    const int count = FmMain->AddressList()->Count();
    std::printf("import    %9d lines  %8.0f ms with first paint  = %5.1f x cat (%.0f ms), %5.1f x wc -l (%.0f ms)   "
                "list at rest %4ld MB (window %ld MB, process %ld MB)  peak %ld MB\n",
                count, ms, Ratio(ms, catMs), catMs, Ratio(ms, wcMs), wcMs, CurrentRssMb() - started, started - before,
                CurrentRssMb(), PeakRssMb());
    std::fflush(stdout);
    return 0;
}

int FilterCase(const QString &kind, const QString &file, int percent, double mawkMs, double sortMs)
{
    StartProgram();
    Import(file);
    const int n = FmMain->AddressList()->Count();
    const qint64 bytesBefore = FmMain->AddressList()->Utf8Text().size();
    const long loaded = CurrentRssMb();
    QElapsedTimer timer;
    timer.start();
    if (kind == u"delete") {
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<TFmDeleteEmails *>(QApplication::activeModalWidget());
            Child<QLineEdit>(dialog, "edtInclude")->setText(u"sales"_s);
            Child<QPushButton>(dialog, "btnOK")->click();
        });
        Child<QAction>(FmMain, "actDeleteEmails")->trigger();
    } else {
        const char *command = kind == u"invalid"     ? "actFilterInvalid"
                              : kind == u"malformed" ? "actFilterMalformed"
                              : kind == u"extract"   ? "actExtractEmails"
                                                     : "actFilterDuplicate";
        Child<QAction>(FmMain, command)->trigger();
    }
    WaitForRunEnd();
    const double ms = timer.nsecsElapsed() / 1e6;
    const int left = FmMain->AddressList()->Count();
    // What the process holds once the run is over and the result window shows.
    QCoreApplication::processEvents();
    const long after = CurrentRssMb();
    std::printf("%-9s %9d lines %3d%%  run %8.0f ms = %5.2f x mawk dedupe (%.0f ms) = %5.2f x sort -f -u (%.0f ms)  "
                "removed %8d  RSS %4ld MB before the run, peak %ld MB (+%ld), after %ld MB (%+ld)\n",
                qPrintable(kind), n, percent, ms, Ratio(ms, mawkMs), mawkMs, Ratio(ms, sortMs), sortMs, n - left,
                loaded, PeakRssMb(), PeakRssMb() - loaded, after, after - loaded);
    std::fflush(stdout);
    // Each import ends with the empty line the command appends after the file's lines.
    const qint64 fileLines = n - 1;
    if (n - left < fileLines * percent / 100)
        return 1;
    if (kind != u"duplicate")
        return 0;
    // The run taken back and made again, through the Edit menu's commands.
    const QByteArray ran = FmMain->AddressList()->Utf8Text().toByteArray();
    const qint64 held = Child<TTextArea>(FmMain, "mmoEmails")->UndoBytes();
    timer.restart();
    Child<QAction>(FmMain, "actUndo")->trigger();
    const double undoMs = timer.nsecsElapsed() / 1e6;
    const int undone = FmMain->AddressList()->Count();
    timer.restart();
    Child<QAction>(FmMain, "actRedo")->trigger();
    const double redoMs = timer.nsecsElapsed() / 1e6;
    std::printf("%-9s %9d lines %3d%%  undo %7.0f ms = %5.3f x mawk dedupe = %5.3f x sort -f -u   redo %7.0f ms = "
                "%5.3f x mawk dedupe = %5.3f x sort -f -u   history %.1f MB for %.1f MB removed   peak %ld MB\n",
                "undo", n, percent, undoMs, Ratio(undoMs, mawkMs), Ratio(undoMs, sortMs), redoMs, Ratio(redoMs, mawkMs),
                Ratio(redoMs, sortMs), held / 1048576.0, (bytesBefore - ran.size()) / 1048576.0, PeakRssMb());
    std::fflush(stdout);
    return undone == n && FmMain->AddressList()->Utf8Text() == ran ? 0 : 1;
}

// A duplicate run stopped by its Stop button half-way through the walk: the
// time from the click to the window's bars being back.
int StopCase(const QString &file)
{
    StartProgram();
    Import(file);
    const int n = FmMain->AddressList()->Count();
    auto *bar = Child<QProgressBar>(FmProgress, "ProgressBar");
    auto *stop = Child<QPushButton>(FmProgress, "btnStop");
    QElapsedTimer timer;
    bool clicked = false;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (!clicked && value >= bar->maximum() / 2) {
            clicked = true;
            timer.start();
            stop->click();
        }
    });
    Child<QAction>(FmMain, "actFilterDuplicate")->trigger();
    WaitForRunEnd();
    const double ms = clicked ? timer.nsecsElapsed() / 1e6 : -1;
    const bool barsBack = FmMain->menuBar()->isEnabled();
    const int left = FmMain->AddressList()->Count();
    timer.restart();
    Child<QAction>(FmMain, "actUndo")->trigger();
    const double undoMs = timer.nsecsElapsed() / 1e6;
    std::printf("stop      %9d lines  stopped half-way: %.0f ms from the click to the bars back (%s), %d lines "
                "removed, title \"%s\"; undo %.0f ms, %d lines again\n",
                n, ms, barsBack ? "back" : "NOT back", n - left, qPrintable(FmInvalidEmails->windowTitle()), undoMs,
                FmMain->AddressList()->Count());
    std::fflush(stdout);
    return clicked && barsBack && FmMain->AddressList()->Count() == n ? 0 : 1;
}

int ExportTextCase(const QString &file, const QString &out, double catMs)
{
    StartProgram();
    Import(file);
    const long loaded = CurrentRssMb();
    FmMain->ExportToTextDialog()->selectFile(out);
    QElapsedTimer timer;
    timer.start();
    FmMain->actExportToTextAccept();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("export    %9d lines  %8.0f ms                  = %5.1f x cat into a file (%.0f ms)   "
                "peak %ld MB (%ld MB before)\n",
                FmMain->AddressList()->Count(), ms, Ratio(ms, catMs), catMs, PeakRssMb(), loaded);
    std::fflush(stdout);
    // The file's lines, and the break of the empty line the import appends after them.
    return QFileInfo(out).size() == QFileInfo(file).size() + 2 ? 0 : 1;
}

// Export To Excel of the list, and Import From Excel of the workbook it wrote,
// both through the real commands (the picker and the closing box answered here).
int SpreadsheetCase(const QString &file, double mawkMs)
{
    QString written;
    SetWorkbookHandOff([&](const QString &path) { written = path; });
    StartProgram();
    Import(file);
    const int n = FmMain->AddressList()->Count();
    const int nonEmpty = n - int(FmMain->AddressList()->Lines().count(QString()));
    QElapsedTimer timer;
    timer.start();
    FmMain->actExportToExcelExecute();
    const double exportMs = timer.nsecsElapsed() / 1e6;
    if (written.isEmpty())
        return 1;
    const long rssExport = PeakRssMb();

    FmMain->AddressList()->Clear();
    FmMain->ImportFromExcelDialog()->selectFile(written);
    BenchWindow::AnswerPickerSoon(0, true);
    timer.restart();
    FmMain->actImportFromExcelAccept();
    QCoreApplication::processEvents();
    const double importMs = timer.nsecsElapsed() / 1e6;
    std::printf("xlsx      %9d lines  export %8.0f ms = %5.2f x mawk dedupe (peak %ld MB)   import %8.0f ms = %5.2f x "
                "mawk dedupe (%.0f ms)  peak %ld MB\n",
                n, exportMs, Ratio(exportMs, mawkMs), rssExport, importMs, Ratio(importMs, mawkMs), mawkMs,
                PeakRssMb());
    std::fflush(stdout);
    QDir(QFileInfo(written).absolutePath()).removeRecursively();
    // A workbook keeps no empty cells: the list's empty last line does not come back.
    return FmMain->AddressList()->Count() == nonEmpty ? 0 : 1;
}

// Import From Excel of column A of the first sheet, header row included,
// through the real command: time, peak memory and the text the list took.
int WorkbookImportCase(const QString &file)
{
    StartProgram();
    const long before = PeakRssMb();
    FmMain->ImportFromExcelDialog()->selectFile(file);
    BenchWindow::AnswerPickerSoon(0, false);
    QElapsedTimer timer;
    timer.start();
    FmMain->actImportFromExcelAccept();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    const double mb = FmMain->AddressList()->Utf8Text().size() / 1e6;
    std::printf("workbook  %9d lines  import %8.0f ms  %8.1f MB of text added (%.0f MB/s)  peak %ld MB (%ld MB "
                "before)   %s\n",
                FmMain->AddressList()->Count(), ms, mb, ms > 0 ? mb * 1000 / ms : 0.0, PeakRssMb(), before,
                qPrintable(QFileInfo(file).fileName()));
    std::fflush(stdout);
    return FmMain->AddressList()->Count() > 0 ? 0 : 1;
}

// Keys typed at the end of the list, each with the repaint it causes.
int TypingCase(const QString &file, bool screenReader)
{
    StartProgram();
    Import(file);
    TTextArea *area = Child<TTextArea>(FmMain, "mmoEmails");
    area->setFocus();
    if (screenReader) {
        // As when a screen reader listens: every edit is told to it, and it
        // asks for the caret and the line at the caret after each key.
        QAccessible::setActive(true);
    }
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(area)->textInterface();
    area->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QCoreApplication::processEvents();
    std::vector<double> keys;
    const QString typed = u"new.address@example.com"_s;
    for (int round = 0; round < 4; ++round) {
        for (const QChar c : typed) {
            QElapsedTimer timer;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(area, &press);
            if (screenReader) {
                int start = 0, end = 0;
                text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end);
            }
            area->viewport()->repaint();
            keys.push_back(timer.nsecsElapsed() / 1e6);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        QApplication::sendEvent(area, &enter);
    }
    std::sort(keys.begin(), keys.end());
    std::printf("typing    %9d lines  a key at the end of the list: median %.2f ms, slowest %.2f ms%s\n",
                FmMain->AddressList()->Count(), keys[keys.size() / 2], keys.back(),
                screenReader ? "  (screen reader listening)" : "");
    std::fflush(stdout);
    return 0;
}

// The result window showing half the lines of the list.
int ResultWindowCase(const QString &file)
{
    StartProgram();
    Import(file);
    TStringList lines = FmMain->AddressList()->Lines();
    lines.resize(lines.size() / 2);
    QElapsedTimer timer;
    timer.start();
    FmInvalidEmails->SetLines(lines);
    FmInvalidEmails->show();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("result    %9lld lines  shown in %.0f ms\n", static_cast<long long>(lines.size()), ms);
    std::fflush(stdout);
    return Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->LineCount() == lines.size() + 0 ? 0 : 1;
}

int ImportMemoryCase(const QString &file)
{
    StartProgram();
    const long before = CurrentRssMb();
    const double ms = Import(file);
    const double fileMb = QFileInfo(file).size() / 1048576.0;
    const long peak = PeakRssMb() - before;
    std::printf("import    %8.0f MB file  %10d lines  %8.0f ms  peak %6ld MB above the empty window = %.2f x the file "
                "(bound: 2 x file + 150 MB = %.0f MB)\n",
                fileMb, FmMain->AddressList()->Count(), ms, peak, peak / fileMb, 2 * fileMb + 150);
    std::fflush(stdout);
    return 0;
}

// A file that is one very long line: the import with its first paint, then
// keys that move along the line, each with the repaint it causes.
int LongLineCase(const QString &file, double catMs)
{
    StartProgram();
    const long before = CurrentRssMb();
    const double ms = Import(file);
    TTextArea *area = Child<TTextArea>(FmMain, "mmoEmails");
    area->setFocus();
    std::vector<double> keys;
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_Right, Qt::Key_End, Qt::Key_Left, Qt::Key_Down,
                              Qt::Key_Up, Qt::Key_Home}) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(area, &press);
        area->viewport()->repaint();
        keys.push_back(timer.nsecsElapsed() / 1e6);
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    // The import ends the line with a break and appends a break after the text.
    const bool whole = FmMain->AddressList()->Utf8Text() == in.readAll() + "\n\n";
    const double fileMb = QFileInfo(file).size() / 1048576.0;
    qsizetype shown = 0;
    for (int i = 0; i < area->LineCount(); ++i)
        shown = std::max(shown, area->StoredLineBytes(i).size());
    std::printf("long line %6.1f MB  import with first paint %6.0f ms = %5.1f x cat (%.0f ms); keys along it: slowest "
                "%.1f ms; %ld MB above the empty window; longest line shown %lld bytes; text kept whole: %s\n",
                fileMb, ms, Ratio(ms, catMs), catMs, *std::max_element(keys.begin(), keys.end()),
                CurrentRssMb() - before, (long long)shown, whole ? "yes" : "NO");
    std::fflush(stdout);
    return whole ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // As the program itself runs (src/main.cpp).
    LargeMemory::StartAgainWithHugePageAllocations(argv);
    TApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const auto arg = [&](int i) { return args.value(i); };
    if (arg(0) == u"--import")
        return ImportCase(arg(1), arg(2).toDouble(), arg(3).toDouble());
    if (arg(0) == u"--filter")
        return FilterCase(arg(1), arg(2), arg(3).toInt(), arg(4).toDouble(), arg(5).toDouble());
    if (arg(0) == u"--export-text")
        return ExportTextCase(arg(1), arg(2), arg(3).toDouble());
    if (arg(0) == u"--xlsx")
        return SpreadsheetCase(arg(1), arg(2).toDouble());
    if (arg(0) == u"--typing")
        return TypingCase(arg(1), arg(2) == u"screen-reader");
    if (arg(0) == u"--result")
        return ResultWindowCase(arg(1));
    if (arg(0) == u"--import-memory-case")
        return ImportMemoryCase(arg(1));
    if (arg(0) == u"--import-workbook-case")
        return WorkbookImportCase(arg(1));
    if (arg(0) == u"--long-line-case")
        return LongLineCase(arg(1), arg(2).toDouble());
    if (arg(0) == u"--stop-case")
        return StopCase(arg(1));

    QTemporaryDir dir;
    int failures = 0;
    auto run = [&](const QStringList &caseArgs) {
        if (!BenchSupport::RunInChild(caseArgs)) {
            ++failures;
            std::fprintf(stderr, "case failed: %s\n", qPrintable(caseArgs.join(u' ')));
        }
    };

    if (arg(0) == u"--import-workbook") {
        for (int i = 1; i < args.size(); ++i)
            run({u"--import-workbook-case"_s, args[i]});
        return failures == 0 ? 0 : 1;
    }
    if (arg(0) == u"--import-memory") {
        for (int i = 1; i < args.size(); ++i) {
            const qint64 mb = args[i].toLongLong();
            const QString file = dir.filePath(u"list-%1mb.txt"_s.arg(mb));
            WriteList(file, u"invalid"_s, mb * 1048576 / 28, 0);
            run({u"--import-memory-case"_s, file});
            QFile::remove(file);
        }
        return failures == 0 ? 0 : 1;
    }

    if (arg(0) == u"--stop") {
        for (int i = 1; i < args.size(); ++i) {
            const QString file = dir.filePath(u"stop.txt"_s);
            WriteList(file, u"duplicate"_s, args[i].toLongLong(), 50);
            run({u"--stop-case"_s, file});
            QFile::remove(file);
        }
        return failures == 0 ? 0 : 1;
    }
    if (arg(0) == u"--plane16-long-line") {
        // Every private-use character of plane 16 on one line, then a line of
        // 600 KB: the labels must come from elsewhere.
        const QString file = dir.filePath(u"plane16-long-line.txt"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file));
        QByteArray text;
        for (char32_t c = 0x100000; c <= 0x10FFFD; ++c)
            text += QStringView(QChar::fromUcs4(c)).toUtf8();
        text += '\n';
        QByteArray line;
        for (qint64 n = 0; line.size() < 600 * 1024; ++n)
            line += "user" + QByteArray::number(n) + "@example.com, ";
        line.truncate(600 * 1024);
        out.write(text + line);
        out.close();
        run({u"--long-line-case"_s, file, QString::number(ReferenceMs(u"cat"_s, {file}))});
        return failures == 0 ? 0 : 1;
    }

    if (arg(0) == u"--long-line") {
        for (int i = 1; i < args.size(); ++i) {
            const qint64 bytes = qint64(args[i].toDouble() * 1048576);
            const QString file = dir.filePath(u"long-line.txt"_s);
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(file));
            QByteArray line;
            for (qint64 n = 0; line.size() < bytes; ++n)
                line += "user" + QByteArray::number(n) + "@example.com, ";
            line.truncate(bytes);
            out.write(line);
            out.close();
            run({u"--long-line-case"_s, file, QString::number(ReferenceMs(u"cat"_s, {file}))});
            QFile::remove(file);
        }
        return failures == 0 ? 0 : 1;
    }

    const bool filtersOnly = arg(0) == u"--filters";
    QList<qint64> sizes;
    for (const QString &a : args.mid(filtersOnly ? 1 : 0))
        sizes << a.toLongLong();
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    const bool huge = [&] {
        for (qint64 n : sizes)
            if (n > 2000000)
                return true;
        return false;
    }();
    for (const qint64 n : sizes) {
        const QString plain = dir.filePath(u"plain.txt"_s);
        WriteList(plain, u"invalid"_s, n, 0);
        const double catMs = ReferenceMs(u"cat"_s, {plain});
        const double wcMs = ReferenceMs(u"wc"_s, {u"-l"_s, plain});
        run({u"--import"_s, plain, QString::number(catMs), QString::number(wcMs)});

        // A very long list: one filter run of each kind is enough to show the
        // growth (half the lines repeated for the duplicate filter).
        for (const char *kind : {"invalid", "duplicate", "delete", "malformed", "extract"}) {
            const bool newRule = kind[0] == 'm' || kind[0] == 'e';
            const QList<int> percents = newRule ? QList<int>{10}
                                        : !huge ? QList<int>{10, 50}
                                                : QList<int>{kind[1] == 'u' ? 50 : 10};
            for (const int percent : percents) {
                const QString file = dir.filePath(u"%1-%2.txt"_s.arg(QString::fromLatin1(kind)).arg(percent));
                WriteList(file, QString::fromLatin1(kind), n, percent);
                run({u"--filter"_s, QString::fromLatin1(kind), file, QString::number(percent),
                     QString::number(MawkDedupeMs(file)), QString::number(SortDedupeMs(file))});
                QFile::remove(file);
            }
        }
        if (filtersOnly) {
            QFile::remove(plain);
            continue;
        }
        const QString out = dir.filePath(u"out.txt"_s);
        const double catOutMs = [&] {
            QProcess process;
            double best = 1e18;
            for (int i = 0; i < 2; ++i) {
                process.setStandardOutputFile(out);
                QElapsedTimer timer;
                timer.start();
                process.start(u"cat"_s, {plain});
                process.waitForFinished(-1);
                best = std::min(best, timer.nsecsElapsed() / 1e6);
            }
            return best;
        }();
        run({u"--export-text"_s, plain, out, QString::number(catOutMs)});
        QFile::remove(out);
        if (!huge) {
            run({u"--xlsx"_s, plain, QString::number(MawkDedupeMs(plain))});
            run({u"--typing"_s, plain});
            run({u"--typing"_s, plain, u"screen-reader"_s});
            run({u"--result"_s, plain});
        }
        QFile::remove(plain);
    }
    return failures == 0 ? 0 : 1;
}
