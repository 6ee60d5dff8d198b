// Reads one column of a million-row workbook and exports a million lines
// through the spreadsheet server; prints wall times and peak memory.
// Usage: bench_spreadsheet [rows]   (default 1000000)
//        bench_spreadsheet --hostile [workbook...]
//        bench_spreadsheet --small-but-big [folder]
// The first form reads the million-row .xlsx beside unpacking it with libzip
// alone. --small-but-big makes three small workbooks that hold much (one long
// shared string in 10,000 cells; 6.3 million tiny numbers; 3.5 million dates),
// keeps them in the folder when one is given, and imports column A of each as
// the window does (the picker's instance, then the import's, the kept cells
// joined into the text the list takes), beside unpacking each alone.
// The second form opens each workbook as the column picker does (every sheet
// activated, its header row read) and prints time, peak memory and whether it
// was read or refused, beside unpacking every part of the same file with
// libzip alone; by default the crafted files of the fuzz regressions.
// Every measured step runs in a fresh copy of this program, so that each peak
// RSS is its own; "children" is the peak of the processes a step started (the
// .xls reader's child). The .xls step makes its 65,000-row input with the
// fixture generator of tests/fixtures/spreadsheet (Debian's /usr/bin/python3)
// and is skipped without it; its reference is the child's work alone, in this
// process: the same record reader with no fork, no check of its answer and no
// server.

#include "common/uErrors.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "spreadsheet/uXlsReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <expat.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "support/uTestWorkbook.h"
#include "uBenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

using BenchSupport::PeakRssMb;

QByteArray Address(qint64 i)
{
    static const char *const Domains[] = {"example.com", "mail.test", "corp.example", "post.invalid"};
    return "user" + QByteArray::number(i * 7919 % 10000019) + '@' + Domains[i % 4];
}

// Peak resident memory of the child processes this process waited for, in MB
// (the .xls reader's child).
long ChildrenPeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

void Report(const char *what, qint64 ms, qint64 rows, const QString &path)
{
    std::printf("%-40s %6lld ms  %8lld rows  %6.1f MB file  peak RSS %4ld MB  children %4ld MB\n", what,
                static_cast<long long>(ms), static_cast<long long>(rows),
                path.isEmpty() ? 0.0 : QFileInfo(path).size() / 1e6, PeakRssMb(), ChildrenPeakRssMb());
    std::fflush(stdout);
}

// The reference for the .xls read: the child's work alone, in this process
// (the record reader and its answer; no fork, no check, no server). Gives the
// answer's size in bytes.
qint64 ChildWorkAlone(const QString &path)
{
    const std::string answer = ReadXlsAnswer(QFile::encodeName(path), XlsChildLimits(QFileInfo(path).size()));
    return answer.size() > 5 && answer[4] == 0 ? qint64(answer.size()) : -1;
}

// A workbook as a spreadsheet program saves it: header "Email", one address a
// row, texts as shared strings (libxlsxwriter's normal mode).
bool Generate(const QString &path, qint64 rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Email", nullptr);
    for (qint64 i = 0; i < rows; ++i)
        worksheet_write_string(sheet, lxw_row_t(i + 1), 0, Address(i).constData(), nullptr);
    return workbook_close(book) == LXW_NO_ERROR;
}

// Every part of a zip file unpacked and thrown away: the least any reader of it does.
// With `parse`, each part also goes through expat without handlers: the least a
// reader built on expat does.
bool Unpack(const QString &path, qint64 &bytes, bool parse = false)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return false;
    static char buffer[1 << 18];
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file)
            continue;
        XML_Parser parser = parse ? XML_ParserCreate("UTF-8") : nullptr;
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
            bytes += n;
            if (parser && XML_Parse(parser, buffer, int(n), 0) != XML_STATUS_OK) {
                XML_ParserFree(parser);
                parser = nullptr;
            }
        }
        if (parser)
            XML_ParserFree(parser);
        zip_fclose(file);
    }
    zip_discard(zip);
    return true;
}

// The three small workbooks that hold much.
bool MakeSmallButBig(const QString &folder)
{
    QByteArray rows;
    for (int r = 1; r <= 10000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                + "\" t=\"s\"><v>0</v></c></row>";
    QByteArray letters;
    for (int i = 0; i < 32767; ++i)
        letters += char('a' + (i * 7 + i / 26) % 26);
    if (!TestWorkbook::Write(folder + QStringLiteral("/long-shared-string.xlsx"), TestWorkbook::Sheet(rows),
                             TestWorkbook::SharedStrings("<si><t>" + letters + "</t></si>", 1)))
        return false;
    // 6.3 million tiny numbers: 384 rows of 16,384 cells, as a program that leaves out the
    // optional cell references writes them
    rows.clear();
    for (int r = 0; r < 384; ++r) {
        rows += "<row>";
        for (int c = 0; c < 16384; ++c)
            rows += "<c><v>" + QByteArray::number((r + c) % 10) + "</v></c>";
        rows += "</row>";
    }
    if (!TestWorkbook::Write(folder + QStringLiteral("/tiny-numbers.xlsx"), TestWorkbook::Sheet(rows)))
        return false;
    // 3.5 million dates: 3,500 rows of 1,000 cells
    rows.clear();
    for (int r = 0; r < 3500; ++r) {
        rows += "<row>";
        for (int c = 0; c < 1000; ++c)
            rows += "<c s=\"1\"><v>" + QByteArray::number(45000 + (r + c) % 400) + "</v></c>";
        rows += "</row>";
    }
    return TestWorkbook::Write(folder + QStringLiteral("/dates.xlsx"), TestWorkbook::Sheet(rows), QByteArray(),
                               TestWorkbook::DateStyles());
}

// Column A imported as the window does: the picker's instance lists the sheet and
// reads the header row; the import's own instance reads the column, keeps the
// cells that are not blank (a text shown by many cells kept once) and joins
// them into the text the list takes. Gives the bytes of that text.
qint64 ImportAsTheWindowDoes(const QString &path, qint64 &lines)
{
    {
        auto picker = CreateSpreadsheetApp();
        picker->WorkBooksOpen(path);
        for (int i = 1; i <= picker->WorkSheetsCount(); ++i)
            picker->WorkSheetName(i);
        picker->WorkSheetActivate(1);
        for (int c = 1; c <= 100 && !picker->Cells(1, c).isEmpty(); ++c) {
        }
        picker->WorkBooksClose();
        picker->Quit();
    }
    auto app = CreateSpreadsheetApp();
    app->WorkBooksOpen(path);
    app->WorkSheetActivate(1);
    const int last = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
    QStringList kept;
    QString lastCell, lastKept;
    qint64 units = 0;
    for (int r = 1; r <= last; ++r) {
        const QString cell = app->Cells(r, 1);
        if (lastCell.isEmpty() || cell.constData() != lastCell.constData() || cell.size() != lastCell.size()) {
            lastCell = cell;
            lastKept = cell.trimmed();
        }
        if (!lastKept.isEmpty()) {
            kept.append(lastKept);
            units += lastKept.size() + 1;
        }
    }
    QByteArray text;  // stands for the list's own copy
    text.reserve(units);
    for (const QString &line : kept) {
        text += line.toUtf8();
        text += '\n';
    }
    app->WorkBooksClose();
    app->Quit();
    lines = kept.size();
    return text.size();
}

// As the column picker opens a workbook: every sheet activated, its header row read.
QString OpenAsThePickerDoes(const QString &path)
{
    try {
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(path);
        const int sheets = app->WorkSheetsCount();
        for (int i = 1; i <= sheets; ++i) {
            app->WorkSheetActivate(i);
            for (int c = 1; c <= 100 && !app->Cells(1, c).isEmpty(); ++c) {
            }
        }
        return QStringLiteral("read, %1 sheets").arg(sheets);
    } catch (const ESorvantaError &error) {
        const QString text = error.Message();
        return QStringLiteral("refused: ") + text.mid(text.lastIndexOf(QStringLiteral("\". ")) + 3);
    }
}

// One step, in this process: "generate PATH ROWS", "idle LABEL", "read PATH LABEL",
// "export FOLDER ROWS LABEL", "unpack PATH", "picker PATH".
int Step(int argc, char **argv)
{
    try {
        QElapsedTimer timer;
        if (std::strcmp(argv[2], "unpack") == 0 && argc == 4) {
            const QString path = QString::fromLocal8Bit(argv[3]);
            qint64 bytes = 0;
            timer.start();
            const bool ok = Unpack(path, bytes);
            std::printf("  %-28s %6lld ms  peak RSS %4ld MB  %s\n", "unpacking alone (libzip)",
                        static_cast<long long>(timer.elapsed()), PeakRssMb(),
                        ok ? qPrintable(QStringLiteral("%1 MB unpacked").arg(bytes / 1e6, 0, 'f', 1))
                           : "not a zip file");
            std::fflush(stdout);
        } else if (std::strcmp(argv[2], "picker") == 0 && argc == 4) {
            const QString path = QString::fromLocal8Bit(argv[3]);
            timer.start();
            const QString outcome = OpenAsThePickerDoes(path);
            std::printf("  %-28s %6lld ms  peak RSS %4ld MB  %s\n", "opened as the picker does",
                        static_cast<long long>(timer.elapsed()), PeakRssMb(), qPrintable(outcome));
            std::fflush(stdout);
        } else if ((std::strcmp(argv[2], "unpack-reference") == 0 || std::strcmp(argv[2], "parse-reference") == 0)
                   && argc == 5) {
            const QString path = QString::fromLocal8Bit(argv[3]);
            qint64 bytes = 0;
            timer.start();
            if (!Unpack(path, bytes, argv[2][0] == 'p'))
                return 1;
            Report(argv[4], timer.elapsed(), 0, path);
            std::printf("%-40s %.1f MB unpacked\n", "", bytes / 1e6);
            std::fflush(stdout);
        } else if (std::strcmp(argv[2], "make-small-but-big") == 0 && argc == 4) {
            return MakeSmallButBig(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
        } else if (std::strcmp(argv[2], "import") == 0 && argc == 5) {
            const QString path = QString::fromLocal8Bit(argv[3]);
            qint64 lines = 0;
            timer.start();
            const qint64 bytes = ImportAsTheWindowDoes(path, lines);
            const qint64 ms = timer.elapsed();
            Report(argv[4], ms, lines, path);
            std::printf("%-40s %.1f MB of text added, %.0f MB/s\n", "", bytes / 1e6,
                        ms > 0 ? bytes / 1e3 / double(ms) : 0.0);
            std::fflush(stdout);
        } else if (std::strcmp(argv[2], "generate") == 0 && argc == 5) {
            return Generate(QString::fromLocal8Bit(argv[3]), std::atoll(argv[4])) ? 0 : 1;
        } else if (std::strcmp(argv[2], "idle") == 0) {
            Report(argv[3], 0, 0, QString());
        } else if (std::strcmp(argv[2], "read") == 0 && argc == 5) {
            const QString path = QString::fromLocal8Bit(argv[3]);
            timer.start();
            auto app = CreateSpreadsheetApp();
            app->WorkBooksOpen(path);
            app->WorkSheetActivate(1);
            const int last = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
            qint64 kept = 0, chars = 0;
            for (int r = 1; r <= last; ++r) {
                const QString text = app->Cells(r, 1).trimmed();
                if (!text.isEmpty()) {
                    ++kept;
                    chars += text.size();
                }
            }
            app->WorkBooksClose();
            app->Quit();
            Report(argv[4], timer.elapsed(), kept, path);
            if (chars == 0)
                return 1;
        } else if (std::strcmp(argv[2], "child") == 0 && argc == 5) {
            const QString path = QString::fromLocal8Bit(argv[3]);
            timer.start();
            const qint64 bytes = ChildWorkAlone(path);
            Report(argv[4], timer.elapsed(), 0, path);
            if (bytes <= 0)
                return 1;
        } else if (std::strcmp(argv[2], "export") == 0 && argc == 6) {
            const qint64 rows = std::atoll(argv[4]);
            QString written;
            SetWorkbookHandOff([&](const QString &path) { written = path; });
            timer.start();
            auto app = CreateSpreadsheetApp();
            app->WorkBooksAdd();
            app->SetCells(1, 1, QStringLiteral("Email"));
            app->SetRowBold(1, true);
            app->SetColumnWidth(1, 10);
            for (qint64 i = 0; i < rows; ++i)
                app->SetCells(int(i + 2), 1, QString::fromLatin1(Address(i)));
            app->SetVisible(true);
            app.reset();
            Report(argv[5], timer.elapsed(), rows, written);
            // keep the bench's temporary folder the only thing left behind
            const QString target = QString::fromLocal8Bit(argv[3]) + QStringLiteral("/exported.xlsx");
            QFile::rename(written, target);
            QDir(QFileInfo(written).absolutePath()).removeRecursively();
        } else {
            return 2;
        }
    } catch (const ESorvantaError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

bool Run(const QStringList &args)
{
    return BenchSupport::RunInChild(QStringList{QStringLiteral("--step")} + args);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--step") == 0)
        return Step(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--hostile") == 0) {
        QStringList files;
        for (int i = 2; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        if (files.isEmpty()) {
            const QDir crafted(QStringLiteral(SORVANTA_FIXTURES "/fuzz-regressions/xlsx-crafted"));
            for (const QString &name : crafted.entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name))
                files << crafted.filePath(name);
        }
        bool ok = Run({QStringLiteral("idle"), QStringLiteral("empty process")});
        for (const QString &file : files) {
            std::printf("%s (%.1f KB)\n", qPrintable(QFileInfo(file).fileName()), QFileInfo(file).size() / 1e3);
            std::fflush(stdout);
            ok = Run({QStringLiteral("unpack"), file}) && Run({QStringLiteral("picker"), file}) && ok;
        }
        return ok ? 0 : 1;
    }

    if (argc >= 2 && std::strcmp(argv[1], "--small-but-big") == 0) {
        QTemporaryDir dir;
        const QString folder = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : dir.path();
        QDir().mkpath(folder);
        bool ok = Run({QStringLiteral("idle"), QStringLiteral("empty process")})
                  && Run({QStringLiteral("make-small-but-big"), folder});
        for (const char *name : {"long-shared-string.xlsx", "tiny-numbers.xlsx", "dates.xlsx"}) {
            const QString file = folder + QLatin1Char('/') + QLatin1String(name);
            std::printf("%s\n", name);
            std::fflush(stdout);
            ok = ok && Run({QStringLiteral("import"), file, QStringLiteral("picker + import of column A")})
                 && Run({QStringLiteral("unpack-reference"), file, QStringLiteral("reference: libzip unpacking alone")})
                 && Run({QStringLiteral("parse-reference"), file, QStringLiteral("reference: libzip + bare expat")});
        }
        return ok ? 0 : 1;
    }

    const qint64 rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const qint64 xlsRows = 65000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString big = dir.filePath(QStringLiteral("big.xlsx"));
    const QString rowsText = QString::number(rows);
    std::printf("spreadsheet server, %lld address rows under a header\n", static_cast<long long>(rows));
    std::fflush(stdout);
    bool ok = Run({QStringLiteral("idle"), QStringLiteral("empty process")});
    ok = ok && Run({QStringLiteral("generate"), big, rowsText});
    ok = ok && Run({QStringLiteral("read"), big, QStringLiteral("open + read column A (.xlsx)")});
    ok = ok && Run({QStringLiteral("unpack-reference"), big, QStringLiteral("reference: libzip unpacking alone")});
    ok = ok && Run({QStringLiteral("parse-reference"), big, QStringLiteral("reference: libzip + bare expat")});
    ok = ok && Run({QStringLiteral("export"), dir.path(), rowsText, QStringLiteral("export through the interface")});
    ok = ok
         && Run({QStringLiteral("read"), dir.filePath(QStringLiteral("exported.xlsx")),
                 QStringLiteral("open + read the exported .xlsx")});

    const QString python = QStringLiteral("/usr/bin/python3");
    const QString generator = QStringLiteral(SORVANTA_FIXTURES "/spreadsheet/make_xls_traits.py");
    if (!QFileInfo::exists(python)) {
        std::printf("%-40s skipped: /usr/bin/python3 not found\n", "open + read column A (.xls)");
    } else if (ok) {
        const QString xls = dir.filePath(QStringLiteral("small.xls"));
        const int made = QProcess::execute(python, {generator, QStringLiteral("rows"), QString::number(xlsRows), xls});
        if (made == 0 && QFileInfo::exists(xls)) {
            ok = Run({QStringLiteral("read"), xls, QStringLiteral("open + read column A (.xls)")});
            ok = ok && Run({QStringLiteral("child"), xls, QStringLiteral("reference: the child's work alone")});
        } else {
            std::printf("%-40s skipped: the generator could not write it\n", "open + read column A (.xls)");
        }
    }
    return ok ? 0 : 1;
}
