// Workbooks as spreadsheet programs write them, one trait a file
// (tests/fixtures/spreadsheet/make_xls_traits.py and make_xlsx_traits.py
// make them), read through the calls Import From Excel makes: the picker's
// sheet list, the header row of the picked sheet and the column read to the
// last used row. Then the one
// value model of both readers: the same values in an .xls and an .xlsx give
// the same texts.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "support/uTestSupport.h"
#include "spreadsheet/uSheetData.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "spreadsheet/uWorkbookReader.h"
#include "spreadsheet/uXlsCodePage.h"
#include "spreadsheet/uXlsReader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Turns the name of a fixture file into the path that the tests open.
const TestSupport::TFixtures Fixture(QStringLiteral("spreadsheet"));
using TestSupport::ErrorOf;

// What the import sees of a workbook: the picker's list, then for sheet
// `sheet` its header row (to the first empty cell, at most 100) and column
// `column` from row 1 to the last used row.
struct TImportView
{
    // Column starts at row 1, so its first entry is the header cell of that column and the data
    // follows from the second.
    QStringList Sheets, Header, Column;
};

// Follows the order the calls need: open, list the sheets, activate one, read its cells, close.
// Sheets, rows and columns all count from 1. An error in a call leaves the function at once, and
// the caller receives no partial view.
TImportView ReadAsTheImportDoes(const QString &file, int sheet, int column)
{
    TImportView view;
    auto app = CreateSpreadsheetApp();
    app->WorkBooksOpen(file);
    for (int i = 1; i <= app->WorkSheetsCount(); ++i)
        view.Sheets << app->WorkSheetName(i);
    // Cells and the used-range calls take no sheet, so they answer for the one activated here.
    app->WorkSheetActivate(sheet);
    for (int c = 1; c <= 100; ++c) {
        const QString text = app->Cells(1, c);
        if (text.isEmpty())
            break;
        view.Header << text;
    }
    // The used range need not begin at row 1: a first row of 3 with 5 rows gives 7 as the last.
    // The loop still starts at row 1, so unused rows on top come out as empty texts and positions
    // in the list match row numbers.
    const int last = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
    for (int r = 1; r <= last; ++r)
        view.Column << app->Cells(r, column);
    app->WorkBooksClose();
    app->Quit();
    return view;
}

QStringList Split(const char *texts)
{
    return QString::fromUtf8(texts).split(u'|');
}

// Runs the fixture generator to make a large file in `dir`; empty when it cannot.
QString Generate(const QTemporaryDir &dir, const QStringList &args, const QString &name)
{
    // The file lives in the caller's temporary directory and goes away with it, so the directory
    // object must outlast every use of the path.
    const QString path = dir.filePath(name);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{Fixture("make_xls_traits.py")} + args + QStringList{path});
    // Allows 10 seconds for the start and 5 minutes for the run. A failed start, a timeout and a
    // nonzero exit code all give a null path, which the caller turns into a skipped test.
    if (!python.waitForStarted(10000) || !python.waitForFinished(300000) || python.exitCode() != 0)
        return QString();
    return path;
}

}  // namespace

class TTestXlsTraits : public QObject
{
    Q_OBJECT

private slots:
    // "sheet" and "column" count from 1 and choose what is read, while "sheets" is the whole list
    // the picker must show. "header" ends before the first empty cell of row 1; "texts" is the
    // chosen column from row 1 on.
    void traits_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("texts");
        // The contents shared by the files whose trait lies in how the workbook is stored, not in
        // what it holds.
        const QStringList plain = Split("Email|x@example.com|y@example.com");
        const QStringList sheet1{QStringLiteral("Sheet1")};
        QTest::newRow("1 embedded chart in a sheet") << "chart.xls" << Split("Data|After") << 1 << 1 << Split("Email")
                                                     << Split("Email|a@example.com|b@example.com|c@example.com");
        // The same file read at its second sheet, to show that the chart inside the first does not
        // disturb what comes after it.
        QTest::newRow("1 the sheet after it")
            << "chart.xls" << Split("Data|After") << 2 << 1 << Split("Email") << Split("Email|b@example.com");
        QTest::newRow("2 workbook in the mini stream")
            << "mini-stream.xls" << sheet1 << 1 << 1 << Split("Email") << plain;
        // A compound file keeps streams below 4096 bytes in its mini stream. At exactly 4096 the
        // stream lies in ordinary sectors, so this row tests the boundary and the row above the
        // small side of it.
        QTest::newRow("3 workbook of exactly 4096 bytes")
            << "exact-4096.xls" << sheet1 << 1 << 1 << Split("Email") << plain;
        QTest::newRow("4 empty shared string")
            << "empty-sst.xls" << sheet1 << 1 << 1 << Split("Email") << Split("Email||z@example.com");
        QTest::newRow("5 WORKBOOK") << "upper-case.xls" << sheet1 << 1 << 1 << Split("Email") << plain;
        QTest::newRow("5 BOOK") << "book-upper.xls" << sheet1 << 1 << 1 << Split("Email")
                                << Split("Email|book@example.com");
        // The sheet takes the file's base name here, as it does for the other bare streams below.
        // A number, a date and a truth value in the column must arrive as the texts 42, 2023-04-05
        // and TRUE.
        QTest::newRow("6 Excel 2.x") << "biff2.xls" << Split("biff2") << 1 << 1 << Split("Email|Name")
                                     << Split("Email|old@example.com|42|2023-04-05|TRUE");
        // Reads the second column of the same sheet, where rows 2 to 4 are empty and row 5 holds
        // the text result of a formula.
        QTest::newRow("6 Excel 2.x formula text")
            << "biff2.xls" << Split("biff2") << 1 << 2 << Split("Email|Name") << Split("Name||||f2@example.com");
        QTest::newRow("6 Excel 3.0") << "biff3.xls" << Split("biff3") << 1 << 1 << Split("Email|Name")
                                     << Split("Email|v3@example.com|42|2023-04-05|TRUE");
        QTest::newRow("6 Excel 3.0 formula text")
            << "biff3.xls" << Split("biff3") << 1 << 2 << Split("Email|Name") << Split("Name||||f3@example.com");
        QTest::newRow("6 Excel 4.0") << "biff4.xls" << Split("biff4") << 1 << 1 << Split("Email|Name")
                                     << Split("Email|v4@example.com|42|2023-04-05|TRUE");
        QTest::newRow("6 Excel 4.0 formula text")
            << "biff4.xls" << Split("biff4") << 1 << 2 << Split("Email|Name") << Split("Name||||f4@example.com");
        QTest::newRow("7 code page 1251") << "cp1251.xls" << Split("Адреса") << 1 << 1 << Split("Почта")
                                          << Split("Почта|иван@пример.рф|пример@example.ru");
        QTest::newRow("8 rich text") << "rstring.xls" << sheet1 << 1 << 1 << Split("Email")
                                     << Split("Email|rich@example.com|plain@example.com");
        // This code page stores some tone marks as characters of their own after the letter. The
        // comparison goes by code units, so letter and mark must come out joined in the same form
        // as in these literals.
        QTest::newRow("9 code page 1258")
            << "cp1258.xls" << sheet1 << 1 << 1 << Split("Tên") << Split("Tên|Nguyễn|Trần|Lê|Hà|Việt");
        QTest::newRow("15 code page 10000") << "mac-roman.xls" << sheet1 << 1 << 1 << Split("Email")
                                            << Split("Email|café@example.com|ünïcode@example.com");
        // Expects exactly the texts of the row above from a file with another code page number.
        QTest::newRow("15 code page 32769") << "cp32769.xls" << sheet1 << 1 << 1 << Split("Email")
                                            << Split("Email|café@example.com|ünïcode@example.com");
        // Day 0 is shown as 1900-01-00, while a negative day has no date and stays the plain
        // number -1.
        QTest::newRow("16 date 0 and negative")
            << "dates.xls" << sheet1 << 1 << 1 << Split("Date") << Split("Date|1900-01-00|-1|2023-04-05|2023-04-05");
        // Chart and macro sheets do not appear in the list, so sheet 2 is the second worksheet
        // whatever else the file holds between them.
        QTest::newRow("17 chart and macro sheets")
            << "sheet-kinds.xls" << Split("First|Second") << 2 << 1 << Split("Email") << Split("Email|w2@example.com");
        // Both texts are 20,000 characters long: 19,988 + 12, and 9,000 + 1 + 10,987 + 12. A BIFF8
        // record holds at most 8,224 bytes, so each runs on over several records. The letter in
        // the middle of the second does not fit in one byte, and the short text after them shows
        // that the reader has not lost its place.
        const QString longA = QString(19988, u'a') + QStringLiteral("@example.com");
        const QString longB =
            QString(9000, u'b') + QStringLiteral("ĉ") + QString(10987, u'd') + QStringLiteral("@example.com");
        QTest::newRow("18 long shared strings") << "long-sst.xls" << sheet1 << 1 << 1 << Split("Email")
                                                << QStringList{"Email", longA, longB, "tail@example.com"};
        // The workbook here needs no mini sectors, so the absent table does no harm. The refusals
        // below hold the opposite case, where a small stream does need it.
        QTest::newRow("mini sector table counted, none there, none needed")
            << "mini-fat-counted.xls" << sheet1 << 1 << 1 << Split("Email") << plain;
        QTest::newRow("last sector not padded") << "unpadded-end.xls" << sheet1 << 1 << 1 << Split("Email") << plain;
        QTest::newRow("root entry's size that of its one small stream")
            << "exact-root.xls" << sheet1 << 1 << 1 << Split("Email") << plain;
        // One list serves both files, so the letter case of the stream's name must make no
        // difference to what is read.
        const QStringList dual = Split("Email|łódź@example.pl|Dvořák@example.cz");
        QTest::newRow("Book and Workbook") << "dual-format.xls" << sheet1 << 1 << 1 << Split("Email") << dual;
        QTest::newRow("Book and WORKBOOK") << "dual-format-upper.xls" << sheet1 << 1 << 1 << Split("Email") << dual;
        QTest::newRow("Mac Central European") << "mac-ce.xls" << Split("Łódź") << 1 << 1 << Split("Poczta")
                                              << Split("Poczta|łódź@example.pl|český@example.cz");
        // The string after the long one is checked too, since a wrong step over the empty record
        // would shift it.
        QTest::newRow("shared string past an empty CONTINUE")
            << "empty-continue.xls" << sheet1 << 1 << 1 << Split("Email")
            << Split("Email|long.name.of.someoneżółw@example.com|after@example.com");
        QTest::newRow("bytes after the last sheet's EOF")
            << "trailing-bytes.xls" << sheet1 << 1 << 1 << Split("Email") << plain;
        QTest::newRow("sheet offset past its BOF")
            << "offset-past-bof.xls" << Split("Sheet1|Sheet2") << 1 << 1 << Split("Email") << plain;
        QTest::newRow("sheet offset past its BOF, the sheet after it")
            << "offset-past-bof.xls" << Split("Sheet1|Sheet2") << 2 << 1 << Split("Email")
            << Split("Email|second@example.com");
        QStringList report{QStringLiteral("Email")}, codes{QStringLiteral("Code")};
        for (int r = 1; r <= 26; ++r) {
            report << QStringLiteral("%1@example.com").arg(QChar(u'a' + r - 1));
            codes << QString::number(r);
        }
        QTest::newRow("whole sheet claimed for 27 x 4 cells") << "whole-sheet-claim.xls" << Split("whole-sheet-claim")
                                                              << 1 << 1 << Split("Email|Name|City|Code") << report;
        QTest::newRow("whole sheet claimed, last column") << "whole-sheet-claim.xls" << Split("whole-sheet-claim") << 1
                                                          << 4 << Split("Email|Name|City|Code") << codes;
        // The expected texts are those of biff4.xls, so a stream that opens this way must be read
        // like an Excel 4.0 sheet.
        QTest::newRow("bare stream, BOF 0x0809 of version 0")
            << "bof-0809-v0.xls" << Split("bof-0809-v0") << 1 << 1 << Split("Email|Name")
            << Split("Email|v4@example.com|42|2023-04-05|TRUE");
        QTest::newRow("bare stream, BOF 0x0809 of version 0, formula text")
            << "bof-0809-v0.xls" << Split("bof-0809-v0") << 1 << 2 << Split("Email|Name")
            << Split("Name||||f4@example.com");
        // Two escapes that form a pair become one character. A half that stands alone becomes
        // U+FFFD and the text around it is kept.
        QTest::newRow(".xlsx: surrogate pair as two escapes")
            << "surrogate-escape.xlsx" << sheet1 << 1 << 1 << Split("Email")
            << Split("Email|smile😀@example.com|half\uFFFD@example.com|low\uFFFDx@example.com|plain@example.com");
        // Sheets without a part take up no number, so sheet 2 is the second one that can be read.
        QTest::newRow(".xlsx: sheets that name no part left out")
            << "sheet-without-id.xlsx" << Split("First|Second") << 2 << 1 << Split("Email")
            << Split("Email|second@example.com");
    }
    void traits()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, sheets);
        QFETCH(int, sheet);
        QFETCH(int, column);
        QFETCH(QStringList, header);
        QFETCH(QStringList, texts);
        TImportView view;
        // If reading fails, the view stays empty. The error is therefore compared first, and a
        // failure shows the reader's message instead of a difference between lists.
        const QString error = ErrorOf([&] { view = ReadAsTheImportDoes(Fixture(file), sheet, column); });
        QCOMPARE(error, QString());
        QCOMPARE(view.Sheets, sheets);
        QCOMPARE(view.Header, header);
        QCOMPARE(view.Column, texts);
    }

    // Every Mac code page a CODEPAGE record may give: a word of its script as
    // Excel for Mac stores it, or the refusal where this system has no table.
    void macCodePages_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");  // empty: refused
        QTest::newRow("10000 Roman") << 10000 << QByteArray("\x8E\x9F\xA7") << "éüß";
        // The same bytes and text as the row above: both numbers must lead to the same table.
        QTest::newRow("32768 Roman") << 32768 << QByteArray("\x8E\x9F\xA7") << "éüß";
        QTest::newRow("10006 Greek") << 10006 << QByteArray("\xE1\xE2\xE7") << "αβγ";
        QTest::newRow("10007 Cyrillic") << 10007 << QByteArray("\x8C\xE8\xF0") << "Мир";
        QTest::newRow("10010 Romanian") << 10010 << QByteArray("\xBE\xBF\xDF") << "ășț";
        QTest::newRow("10017 Ukrainian") << 10017 << QByteArray("\x8A\xE8\xBB\xE2") << "Київ";
        // The "d" and the "e" are written as \x64 and \x65 because a hex escape takes in every hex
        // digit that follows. A plain "d" after \x97 would become part of that escape.
        QTest::newRow("10029 Central European")
            << 10029 << QByteArray("\xFC\x97\x64\x90 \x89\x65sk\xF9") << "Łódź Český";
        QTest::newRow("10079 Icelandic") << 10079 << QByteArray("\xA0mir \xDE\x97r Gu\xDDr\x9Cn") << "Ýmir Þór Guðrún";
        QTest::newRow("10081 Turkish") << 10081 << QByteArray("I\xDF\xDDk") << "Işık";
        QTest::newRow("10082 Croatian") << 10082 << QByteArray("\xA9\xF0\xC8\xE6\xBE") << "ŠđČćž";
        // A null text marks these numbers as refused, and macCodePages takes that as its sign to
        // expect the error.
        for (int cp : {10001, 10002, 10003, 10004, 10005, 10008, 10021})
            QTest::addRow("%d: no table", cp) << cp << QByteArray("\x81\x40") << QString();
    }
    void macCodePages()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Built outside the try block: an unsupported code page must not fail here but only when
        // Append is given bytes to convert.
        TXlsCodePage converter(codePage);
        std::string out;
        QString refusal;
        try {
            converter.Append(out, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        } catch (const EWorkbookFailure &f) {
            refusal = f.Reason;
        }
        // An empty expected text means that the refusal is the result. What may be in "out" by
        // then is not looked at.
        if (text.isEmpty()) {
            QCOMPARE(refusal, DataConst::XlsCharsetUnsupported);
        } else {
            QCOMPARE(refusal, QString());
            // The converter appends UTF-8, which fromStdString decodes before the comparison.
            QCOMPARE(QString::fromStdString(out), text);
        }
    }

    // Files that are no readable workbook, each refused with what it is.
    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // The .xls in the next row is protected in another format, yet both must give the same
        // reason.
        QTest::newRow("13 .xlsx protected by a password") << "encrypted.xlsx" << DataConst::XlsEncrypted;
        QTest::newRow(".xls protected by a password") << "filepass.xls" << DataConst::XlsEncrypted;
        QTest::newRow("compound file of another program") << "no-workbook.xls" << DataConst::XlsNoWorkbookStream;
        // The stream can be read but holds a chart and no worksheet, so the reason is the lack of
        // sheets and not damage.
        QTest::newRow("Excel 4.0 chart saved alone") << "biff4-chart.xls" << DataConst::WorkbookNoSheets;
        QTest::newRow("mini sector table counted, none there, a small stream needs it")
            << "mini-fat-missing.xls" << DataConst::WorkbookDamaged.arg(DataConst::XlsSectorTablesBroken);
        QTest::newRow("Excel 2007 pre-release") << "pre-release.xlsx" << DataConst::XlsxPreRelease;
    }
    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QString path = Fixture(file);
        auto app = CreateSpreadsheetApp();
        // The refusal has to come from the opening call itself, with the path and the reason in
        // the message. A file that opened and failed later would not pass.
        QCOMPARE(ErrorOf([&] { app->WorkBooksOpen(path); }), DataConst::CannotOpenWorkbook.arg(path, reason));
    }

    // Row 19: a dense sheet of 65,536 rows by 64 numbers (26 MB, made here)
    // is inside every cap, so it reads whole.
    void denseSheet()
    {
        QTemporaryDir dir;
        const QString path = Generate(dir, {QStringLiteral("dense")}, QStringLiteral("dense.xls"));
        // Without a working generator the test is skipped, so a pass of the whole suite does not
        // prove that this file was read.
        if (path.isEmpty())
            QSKIP("/usr/bin/python3 could not make the file");
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(path);
        QCOMPARE(app->WorkSheetsCount(), 1);
        app->WorkSheetActivate(1);
        QCOMPARE(app->UsedRangeFirstRow(), 1);
        QCOMPARE(app->UsedRangeRowsCount(), 65536);
        QCOMPARE(app->Cells(1, 1), QStringLiteral("0"));
        // The numbers count on row by row, 64 to a row, so row 2 begins with 64.
        QCOMPARE(app->Cells(2, 1), QStringLiteral("64"));
        // Each cell holds ((row - 1) * 64 + column - 1) modulo 500000. For the last cell that is
        // 4194303 modulo 500000, which is 194303.
        QCOMPARE(app->Cells(65536, 64), QString::number((65535 * 64 + 63) % 500000));
        // A column past the last used one reads as empty and raises no error.
        QCOMPARE(app->Cells(65536, 65), QString());
    }

    // Row 20: one 32,767-letter shared string shown by 10,000 cells is sent
    // once by the child, and every cell shows it.
    void sharedStringSentOnce()
    {
        const QString path = Fixture("shared-long.xls");
        // Fetches the child's raw answer, before it is decoded, because its size shows whether the
        // text was repeated. The bound below comes to 133,777 bytes, while 10,000 copies of the
        // text would take over 327 million.
        const std::string answer = ReadXlsAnswer(QFile::encodeName(path), XlsChildLimits(QFileInfo(path).size()));
        // the text once, and ten bytes for each cell
        QVERIFY2(answer.size() < 32767 + 10001 * 10 + 1000, qPrintable(QString::number(answer.size())));
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(path);
        app->WorkSheetActivate(1);
        // The 10,000 cells that share the string and the header above them.
        QCOMPARE(app->UsedRangeRowsCount(), 10001);
        QCOMPARE(app->Cells(2, 1), QString(32767, u'x'));
        QCOMPARE(app->Cells(10001, 1), QString(32767, u'x'));
    }

    // One value model: each value of the table, stored in an .xls and in an
    // .xlsx (made by openpyxl), shows the same text through both readers, and
    // the text a spreadsheet shows. Column A names the value, column B holds it.
    void valueModel_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        struct TCase
        {
            const char *what;
            // The same stored value under the two date systems. Day counts from 1904 start 1,462
            // days later, so 2023-04-05 turns into 2027-04-06. Texts that do not depend on the
            // start, such as 18:00:00, are alike in both.
            const char *text1900, *text1904;
        };
        // The order is that of the rows in the value files, so a new case must go where the files
        // have it. Day 60 is 1900-02-29 in the first system, a date that never was but that
        // spreadsheets show, and 1904-03-01 in the second. Elapsed formats do not wrap at a day or
        // an hour: 1.5 days give 36:00:00.
        const TCase cases[] = {
            {"integer", "12345", "12345"},
            {"fraction", "1.5", "1.5"},
            {"negative", "-0.25", "-0.25"},
            {"binary noise", "0.3", "0.3"},
            {"tiny", "1E-05", "1E-05"},
            {"many digits", "1.23456789012346E+17", "1.23456789012346E+17"},
            {"date", "2023-04-05", "2027-04-06"},
            {"date zero", "1900-01-00", "1904-01-01"},
            {"date negative", "-1", "-1"},
            {"leap day 1900", "1900-02-29", "1904-03-01"},
            {"built-in date", "2023-04-05", "2027-04-06"},
            {"date and time", "2023-04-05 18:00:00", "2027-04-06 18:00:00"},
            {"time", "18:00:00", "18:00:00"},
            {"elapsed hours", "36:00:00", "36:00:00"},
            {"elapsed minutes", "90:00", "90:00"},  // 0.0625 days under [mm]:ss
            {"true", "TRUE", "TRUE"},
            {"false", "FALSE", "FALSE"},
            {"division error", "#DIV/0!", "#DIV/0!"},
            {"not available", "#N/A", "#N/A"},
            {"empty text", "", ""},
            {"text", "v@example.com", "v@example.com"},
        };
        // The first case is in row 2 of the sheet. With 21 cases the last is in row 22, and each
        // is tested once for either date system.
        int row = 2;
        for (const TCase &c : cases) {
            QTest::addRow("1900: %s", c.what)
                << "values" << row << (c.text1900 ? QString::fromUtf8(c.text1900) : QString());
            QTest::addRow("1904: %s", c.what)
                << "values1904" << row << (c.text1904 ? QString::fromUtf8(c.text1904) : QString());
            ++row;
        }
    }
    void valueModel()
    {
        QFETCH(QString, book);
        QFETCH(int, row);
        QFETCH(QString, text);
        QString texts[2], labels[2];
        const char *const formats[] = {".xls", ".xlsx"};
        // Both files are opened in the same way and differ only in their extension, so a
        // difference in the texts comes from the readers or the files and not from the calls.
        for (int i = 0; i < 2; ++i) {
            auto app = CreateSpreadsheetApp();
            app->WorkBooksOpen(Fixture(book + QLatin1String(formats[i])));
            app->WorkSheetActivate(1);
            labels[i] = app->Cells(row, 1);
            texts[i] = app->Cells(row, 2);
        }
        // The labels are compared first: if the two files do not name the same value in this row,
        // comparing their texts would mean nothing.
        QCOMPARE(labels[0], labels[1]);
        QCOMPARE(texts[0], texts[1]);
        // Checking one format against the table is enough, since the line above has shown that
        // both texts are equal.
        QCOMPARE(texts[0], text);
    }
};

QTEST_GUILESS_MAIN(TTestXlsTraits)
#include "tst_xlstraits.moc"
