// The spreadsheet server on real workbooks: reading both formats, refusing
// bad files, writing a new workbook and handing it over.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "spreadsheet/uSheetData.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "spreadsheet/uWorkbookReader.h"
#include "spreadsheet/uWorkbookWriter.h"
#include "support/uTestSupport.h"
#include "support/uTestWorkbook.h"
#include "uValueCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Drives the spreadsheet server through the calls that the import and export commands make, and
// compares the cells, counts and error texts that come back. A reading test creates an app, opens
// a workbook, activates a sheet and then asks for cells by row and column, all counted from 1; a
// writing test adds a workbook, fills its rows downwards and makes it visible, which passes the
// path of the finished file to a hand-off callback. Most tests are pairs: the _data function fills
// a table, and its partner runs once for a row of it. ErrorOf turns a thrown error into text, null
// when nothing was thrown. The hand-off and the app factory outlive a test, so cleanup() resets
// both.
const TestSupport::TFixtures Fixture(QStringLiteral("spreadsheet"));
using TestSupport::ErrorOf;

// Returns the unpacked bytes of one archive entry, or an empty array when the archive cannot be
// opened or has no such entry. A caller that checks for the absence of some text must therefore
// first check for the presence of another, as an empty result would pass the first check by
// itself.
QByteArray ZipEntry(const QString &zipPath, const char *name)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    // The entry's unpacked size comes from zip_stat and sizes the buffer before the read, so the
    // whole entry arrives in one call.
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(zip, name, 0)) {
            out.resize(qsizetype(st.size));
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    }
    // Discarding closes the archive without writing anything back, which suits one opened
    // read-only. The entry's own handle has to be closed before this.
    zip_discard(zip);
    return out;
}

// These serve both as row names and as suffixes of the "workbook." fixture. The tables that loop
// over them expect the same texts from both files, so a change to one fixture has to be made in
// the other too.
const char *const Formats[] = {"xlsx", "xls"};

// Removes the private folder of a handed-over workbook when the test ends
// (the program itself leaves it for the application that shows the file).
struct TRemoveFolderOf
{
    // A reference, because the guard is created before the hand-off has set the path and reads it
    // only in the destructor. The string must be declared before the guard, so that it is
    // destroyed after it.
    const QString &Path;
    ~TRemoveFolderOf()
    {
        // An empty path means that nothing was handed over. The second check covers a file lying
        // directly in the temporary folder: its parent would be the temporary folder itself, and
        // removing that recursively would take everything else there along.
        if (!Path.isEmpty() && QFileInfo(Path).absolutePath() != QDir::tempPath())
            QDir(QFileInfo(Path).absolutePath()).removeRecursively();
    }
};

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. It treats a slot
// ending in _data as the table for the slot without that ending, and calls the slot named cleanup
// after a test instead of as one, so renaming a slot can change its role.
class TTestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    // The folders earlier exports left for the spreadsheet application go
    // once they are a day old; nothing else under the temporary folder does.
    void oldExportFoldersAreRemoved()
    {
        // Two separate folders: base is the one handed to the sweep, while elsewhere lies outside
        // it and can be reached from it only through the link made further down.
        QTemporaryDir base;
        QTemporaryDir elsewhere;
        // Makes a folder in base with one file in it, so that removing it has to be recursive. The
        // lambda returns nothing because QVERIFY leaves the enclosing function with a bare return.
        const auto make = [&](const QString &name, bool old) {
            const QString path = base.filePath(name);
            QVERIFY(QDir().mkpath(path));
            QFile file(path + QStringLiteral("/Book1.xlsx"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // The folder is dated back last, since creating a file inside it sets its modification
            // time to now. Two days (2 * 86400 seconds) is well past the limit of one day, so the
            // outcome does not hang on how long the test takes.
            if (old) {
                const struct timespec times[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
                QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
            }
        };
        // Of these four only the first may go. The second has a fitting name but is new, and the
        // last two are old but have other names: "sorvanta-notours" has seven characters after the
        // dash where the removed folder has six, and "other-Ab12cD" begins with another word.
        make(QStringLiteral("sorvanta-Ab12cD"), true);
        make(QStringLiteral("sorvanta-xY34zW"), false);
        make(QStringLiteral("sorvanta-notours"), true);
        make(QStringLiteral("other-Ab12cD"), true);
        // A link of the same name to an old folder elsewhere is not followed.
        QVERIFY(QFile::link(elsewhere.path(), base.filePath(QStringLiteral("sorvanta-Li9kQ2"))));
        QFile keep(elsewhere.filePath(QStringLiteral("keep.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();

        // The return value is the number of folders removed, so 1 already rules out that a second
        // one went. The checks after it tell which one it was.
        QCOMPARE(RemoveOldWorkbookFolders(base.path()), 1);
        QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("sorvanta-Ab12cD"))));
        for (const char *stays : {"sorvanta-xY34zW", "sorvanta-notours", "other-Ab12cD", "sorvanta-Li9kQ2"})
            QVERIFY2(QFileInfo::exists(base.filePath(QString::fromLatin1(stays))), stays);
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep.txt"))));
    }

    void cleanup()
    {
        // The hand-off callbacks in this class capture local variables of their test by reference.
        // Left in place, one would write to variables that no longer exist when a later test shows
        // a workbook. Qt Test calls cleanup() after a failed test too, so the tests need not reset
        // it themselves.
        SetWorkbookHandOff(nullptr);
        SetSpreadsheetAppFactory(nullptr);
    }

    // ---- values as a spreadsheet shows them ----

    void generalNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 12345.0 << "12345";
        QTest::newRow("fraction") << 1.5 << "1.5";
        QTest::newRow("negative") << -0.25 << "-0.25";
        QTest::newRow("zero") << 0.0 << "0";
        // The sign of a negative zero has to be dropped, although the double carries one and
        // printf would print "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        // The sum is stored as 0.30000000000000004. At 15 significant digits the stray end rounds
        // away and leaves 0.3.
        QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("phone number") << 13800138000.0 << "13800138000";
        QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
        // Fifteen significant digits is the limit. The number above has exactly 15 and is written
        // in full; this one has 18, so it is rounded to 1.23456789012346 and takes an exponent.
        QTest::newRow("too many digits") << 123456789012345678.0 << "1.23456789012346E+17";
        // Small numbers switch to an exponent as well, and the exponent has at least two digits:
        // E-05, not E-5.
        QTest::newRow("tiny") << 0.00001 << "1E-05";
    }
    void generalNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatGeneralNumber(value)), text);
    }

    void numberFormatKind_data()
    {
        // Rows named built-in test the number format id. The others share id 164, so their
        // differing kinds can come from the code alone. The kind is compared as an int that also
        // carries the decimals of the seconds, put there by WithDecimals.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::newRow("general") << 0 << "" << int(TNumberKind::General);
        QTest::newRow("built-in date") << 14 << "" << int(TNumberKind::Date);
        QTest::newRow("built-in date time") << 22 << "" << int(TNumberKind::DateTime);
        QTest::newRow("built-in time") << 21 << "" << int(TNumberKind::Time);
        QTest::newRow("built-in percent") << 10 << "" << int(TNumberKind::General);
        QTest::newRow("iso date") << 164 << "yyyy-mm-dd" << int(TNumberKind::Date);
        // The letter m is ambiguous: next to hours or seconds it means minutes, otherwise months.
        // This row and the next two cover minutes, months, and both meanings in a single code,
        // where the m of d/m/yyyy is a month and the mm of h:mm is minutes.
        QTest::newRow("minutes, not months") << 164 << "hh:mm" << int(TNumberKind::Time);
        QTest::newRow("months alone") << 164 << "mmm" << int(TNumberKind::Date);
        QTest::newRow("date and time") << 164 << "d/m/yyyy h:mm" << int(TNumberKind::DateTime);
        // Letters that are only shown as text must not make a number a date. The quoted word holds
        // d, y and s, and the colour name in the next row ends in d, yet both codes stay General.
        QTest::newRow("quoted letters") << 164 << "0.00\" days\"" << int(TNumberKind::General);
        QTest::newRow("colour bracket") << 164 << "[Red]0.00" << int(TNumberKind::General);
        QTest::newRow("scientific") << 164 << "0.00E+00" << int(TNumberKind::General);
        QTest::newRow("elapsed hours") << 164 << "[h]:mm:ss" << int(TNumberKind::ElapsedHours);
        QTest::newRow("built-in elapsed hours") << 46 << "" << int(TNumberKind::ElapsedHours);
        QTest::newRow("built-in minutes and tenths") << 47 << "" << int(WithDecimals(TNumberKind::Time, 1));
        QTest::newRow("elapsed seconds, thousandths")
            << 164 << "[ss].000" << int(WithDecimals(TNumberKind::ElapsedSeconds, 3));
        QTest::newRow("elapsed minutes first") << 164 << "[mm]:ss" << int(TNumberKind::ElapsedMinutes);
        QTest::newRow("time, hundredths") << 164 << "hh:mm:ss.00" << int(WithDecimals(TNumberKind::Time, 2));
        // The zeros count as decimals of the seconds only when they follow the seconds. Here they
        // belong to a number placeholder after a space, so the kind is a plain Time without
        // decimals.
        QTest::newRow("decimals of a number, not of seconds") << 164 << "h:mm 0.00" << int(TNumberKind::Time);
        // Five decimals are asked for and three are kept: thousandths are the finest fraction of a
        // second shown.
        QTest::newRow("more decimals than shown")
            << 164 << "[h]:mm:ss.00000" << int(WithDecimals(TNumberKind::ElapsedHours, 3));
        QTest::newRow("general code") << 164 << "General" << int(TNumberKind::General);
        // Letters count in either case. The bracketed hours do not make this an elapsed time,
        // because the code has date letters too; a date together with hours gives DateTime.
        QTest::newRow("upper case") << 164 << "YYYY-MM-DD [H]" << int(TNumberKind::DateTime);
        QTest::newRow("elapsed minutes, mixed case") << 164 << "[Mm]" << int(TNumberKind::ElapsedMinutes);
        // A bracket stands for elapsed time when it repeats a single letter, as [h], [ss] and [Mm]
        // do. Two different letters fit no unit, so the bracket is passed over and the 0 leaves a
        // General number.
        QTest::newRow("bracket of two letters") << 164 << "[hm]0" << int(TNumberKind::General);
        // Only the section before the first semicolon, the one for positive numbers, decides the
        // kind. The yyyy behind it has no effect.
        QTest::newRow("second section not read") << 164 << "0.00;yyyy" << int(TNumberKind::General);
        // A quote that is never closed runs to the end of the code, so the yyyy in it is text. The
        // next row does the same for a single letter after a backslash.
        QTest::newRow("unclosed quote") << 164 << "0\"yyyy" << int(TNumberKind::General);
        QTest::newRow("escaped letter") << 164 << "0\\d" << int(TNumberKind::General);
    }
    void numberFormatKind()
    {
        QFETCH(int, id);
        QFETCH(QString, code);
        QFETCH(int, kind);
        QCOMPARE(int(NumberKindOfFormat(id, code)), kind);
        // asked again with the same text, as a reader asks for each cell format, and with a copy
        QCOMPARE(int(NumberKindOfFormat(id, code)), kind);
        // This QString constructor copies the characters into a buffer of its own, whereas a plain
        // copy would share the first one's. The text is equal at another address, and the answer
        // has to be the same.
        QCOMPARE(int(NumberKindOfFormat(id, QString(code.constData(), code.size()))), kind);
    }
    // A code looked at once is remembered by its text, not by where it was asked from:
    // a changed copy of it is looked at anew.
    void numberFormatKindOfChangedCode()
    {
        // The same variable goes through "0.00", "d.00", "d.0" and "hh", giving General, Date,
        // Date and Time. An answer remembered by the variable or its buffer, not by the
        // characters, would return the old kind after a change.
        QString code = QStringLiteral("0.00");
        QCOMPARE(NumberKindOfFormat(164, code), TNumberKind::General);
        code[0] = u'd';
        QCOMPARE(NumberKindOfFormat(164, code), TNumberKind::Date);
        code.chop(1);
        QCOMPARE(NumberKindOfFormat(164, code), TNumberKind::Date);
        code = QStringLiteral("hh");
        QCOMPARE(NumberKindOfFormat(164, code), TNumberKind::Time);
    }

    void dateSerial_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        QTest::newRow("first day") << 1.0 << int(TNumberKind::Date) << false << "1900-01-01";
        // The 1900 system counts a 29 February 1900 that the calendar never had, as serial 60. So
        // 59 is 28 February and 61 is 1 March, and from there on a serial is one higher than the
        // true count of days. Code that converts serials through a real calendar has to treat both
        // sides of 60 apart.
        QTest::newRow("before the false leap day") << 59.0 << int(TNumberKind::Date) << false << "1900-02-28";
        QTest::newRow("false leap day") << 60.0 << int(TNumberKind::Date) << false << "1900-02-29";
        QTest::newRow("after it") << 61.0 << int(TNumberKind::Date) << false << "1900-03-01";
        QTest::newRow("recent") << 45021.0 << int(TNumberKind::Date) << false << "2023-04-05";
        // The 1904 system starts at serial 0 with 1 January 1904 and has no false leap day, as
        // 1904 was a leap year.
        QTest::newRow("1904 system") << 0.0 << int(TNumberKind::Date) << true << "1904-01-01";
        // The fraction is the part of the day that has passed: 0.75 of 24 hours is 18:00.
        QTest::newRow("date and time") << 45021.75 << int(TNumberKind::DateTime) << false << "2023-04-05 18:00:00";
        // The value is 0.000864 seconds short of midnight (0.00000001 * 86400). Rounded to whole
        // seconds it is 24:00:00, which has to wrap to 00:00:00 instead of showing hour 24 or
        // second 60.
        QTest::newRow("time rounds up") << 0.99999999 << int(TNumberKind::Time) << false << "00:00:00";
        // A serial before the start of the date system has no date, so the value is shown as a
        // general number.
        QTest::newRow("negative falls back") << -1.0 << int(TNumberKind::Date) << false << "-1";
    }
    void dateSerial()
    {
        QFETCH(double, serial);
        QFETCH(int, kind);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatDateSerial(serial, TNumberKind(kind), date1904)), text);
    }

    // The value model (decision 15) as one table: a stored number under a number
    // format gives the same text in every reader; here the functions themselves.
    void valueModel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("numFmtId");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        // A case gives two rows, one for each date system, with the same stored number and format
        // but its own expected text. The prefix keeps the row names apart.
        for (const TValueCase &c : ValueCases) {
            QTest::addRow("1900: %s", c.What)
                << c.Value << c.NumFmtId << QString::fromUtf8(c.Code) << false << QString::fromUtf8(c.Text1900);
            QTest::addRow("1904: %s", c.What)
                << c.Value << c.NumFmtId << QString::fromUtf8(c.Code) << true << QString::fromUtf8(c.Text1904);
        }
    }
    void valueModel()
    {
        QFETCH(double, value);
        QFETCH(int, numFmtId);
        QFETCH(QString, code);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        // The two steps a reader needs are chained here: the id and code give the kind, then the
        // kind and the date system give the text.
        QCOMPARE(QString::fromStdString(FormatNumber(value, NumberKindOfFormat(numFmtId, code), date1904)), text);
    }

    // The same table through the path Import From Excel takes, in workbooks laid
    // out as Excel writes them (make_real.py): the sheet listed, its header row,
    // then column B beside the case's name in column A. The 1904 workbooks also
    // hold the x15:workbookPr of Excel 2013 and later, which must not reset the
    // date system; the strict one uses Strict Open XML's namespaces, the
    // prefixed one the main namespace under a prefix.
    void valueModelInWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        const struct
        {
            const char *File;
            bool Date1904;
        } files[] = {{"values-1900.xlsx", false},
                     {"values-1904.xlsx", true},
                     {"values-strict.xlsx", true},
                     {"values-prefixed.xlsx", false}};
        // The cases are crossed with the files. A value case has one text for each date system,
        // picked by the file's flag; a stored case has a single text that holds in both systems.
        for (const auto &f : files) {
            for (const TValueCase &c : ValueCases)
                QTest::addRow("%s: %s", f.File, c.What) << Fixture(f.File) << QString::fromUtf8(c.What)
                                                        << QString::fromUtf8(f.Date1904 ? c.Text1904 : c.Text1900);
            for (const TStoredCase &c : StoredCases)
                QTest::addRow("%s: %s", f.File, c.What)
                    << Fixture(f.File) << QString::fromUtf8(c.What) << QString::fromUtf8(c.Text);
        }
    }
    void valueModelInWorkbooks()
    {
        QFETCH(QString, file);
        QFETCH(QString, what);
        QFETCH(QString, text);
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(file);
        QCOMPARE(app->WorkSheetsCount(), 1);
        QCOMPARE(app->WorkSheetName(1), QStringLiteral("Values"));
        app->WorkSheetActivate(1);
        QStringList header;
        // Walks the header row as a column picker would, up to the first empty cell or the
        // picker's limit. Exactly two names must come out, so a stray third column in a fixture
        // shows up here.
        for (int c = 1; c <= DataConst::PickerMaxColumns && !app->Cells(1, c).isEmpty(); ++c)
            header << app->Cells(1, c);
        QCOMPARE(header, (QStringList{"What", "Value"}));
        const int last = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
        // One header row plus one row for each case. A case added to the tables without making the
        // workbooks again fails here, whichever row is being run.
        QCOMPARE(last, 1 + int(std::size(ValueCases) + std::size(StoredCases)));
        // The row is looked up by the case's name, so the order in the workbook does not matter,
        // but names must be unique because the first match is used. Without a match the loop ends
        // at last + 1, and the check after it reports the missing name.
        int row = 2;
        while (row <= last && app->Cells(row, 1) != what)
            ++row;
        QVERIFY2(row <= last, qPrintable(what));
        QCOMPARE(app->Cells(row, 2), text);
        app->WorkBooksClose();
        app->Quit();
    }

    // ---- reading the fixture workbook in both formats ----

    void sheetNames_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *f : Formats)
            QTest::newRow(f) << Fixture(QStringLiteral("workbook.") + f);
    }
    void sheetNames()
    {
        QFETCH(QString, file);
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(file);
        // Sheets are numbered from 1 in the order in which the workbook lists them. The other
        // tables in this class rely on that order: sheet 1 is Emails and sheet 5 is Range3.
        QCOMPARE(app->WorkSheetsCount(), 5);
        QStringList names;
        for (int i = 1; i <= app->WorkSheetsCount(); ++i)
            names << app->WorkSheetName(i);
        QCOMPARE(names, (QStringList{"Emails", "Wide", "NoA1", "OneRow", "Range3"}));
        app->WorkBooksClose();
        app->Quit();
    }

    void cells_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        struct TCase
        {
            const char *what;
            int sheet, row, column;
            const char *text;
        };
        // Columns are sheet, row and column, then the text. A position outside the data is no
        // error: row 14 of a sheet with 13 rows and column 16384, the last one allowed, are asked
        // for as well, the latter also of the .xls file. Formula cells give the stored result;
        // nothing is calculated.
        const TCase cases[] = {
            {"header", 1, 1, 1, "Email"},
            {"blank header", 1, 1, 2, "   "},
            {"header before the gap", 1, 1, 3, "Name"},
            {"gap at column 4", 1, 1, 4, ""},
            {"header after the gap", 1, 1, 5, "Extra"},
            {"blanks around an address", 1, 2, 1, "  alice@example.com  "},
            {"empty row", 1, 3, 1, ""},
            {"whole number", 1, 4, 1, "12345"},
            {"fraction", 1, 5, 1, "1.5"},
            {"formula with a text value", 1, 6, 1, "bob@example.com"},
            {"formula with a number value", 1, 7, 1, "6"},
            {"boolean true", 1, 8, 1, "TRUE"},
            {"boolean false", 1, 13, 2, "FALSE"},
            {"date", 1, 9, 1, "2023-04-05"},
            {"blanks only", 1, 10, 1, "   "},
            {"rich text runs joined", 1, 11, 1, "carol@example.com"},
            {"large number", 1, 12, 1, "1.23456789012346E+17"},
            {"negative number", 1, 13, 1, "-0.25"},
            {"below the last row", 1, 14, 1, ""},
            {"far right", 1, 1, 16384, ""},
            {"150th header", 2, 1, 150, "H150"},
            {"after the last header", 2, 1, 151, ""},
            {"A1 empty", 3, 1, 1, ""},
            {"B1 beside empty A1", 3, 1, 2, "b"},
            {"one-row sheet", 4, 1, 1, "Email"},
            {"one-row sheet, row 2", 4, 2, 1, ""},
            {"above the used range", 5, 2, 1, ""},
            {"first used row", 5, 3, 1, "r3@example.com"},
            {"last used row", 5, 10, 1, "r10@example.com"},
        };
        for (const char *f : Formats)
            for (const TCase &c : cases)
                QTest::addRow("%s: %s", f, c.what) << Fixture(QStringLiteral("workbook.") + f) << c.sheet << c.row
                                                   << c.column << QString::fromUtf8(c.text);
    }
    void cells()
    {
        QFETCH(QString, file);
        QFETCH(int, sheet);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(file);
        app->WorkSheetActivate(sheet);
        QCOMPARE(app->Cells(row, column), text);
    }

    void usedRange_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("rows");
        struct TCase
        {
            const char *what;
            int sheet, first, rows;
        };
        // Columns are sheet, first used row and number of rows. The count runs from the first to
        // the last used row with gaps included: sheet 1 has 13 rows although its row 3 is empty.
        // Sheet 5 starts at row 3 with 8 rows, so its last row is 3 + 8 - 1 = 10.
        const TCase cases[] = {
            {"emails", 1, 1, 13}, {"wide", 2, 1, 2},       {"A1 empty", 3, 1, 2},
            {"one row", 4, 1, 1}, {"from row 3", 5, 3, 8},
        };
        for (const char *f : Formats)
            for (const TCase &c : cases)
                QTest::addRow("%s: %s", f, c.what)
                    << Fixture(QStringLiteral("workbook.") + f) << c.sheet << c.first << c.rows;
    }
    void usedRange()
    {
        QFETCH(QString, file);
        QFETCH(int, sheet);
        QFETCH(int, firstRow);
        QFETCH(int, rows);
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(file);
        app->WorkSheetActivate(sheet);
        QCOMPARE(app->UsedRangeFirstRow(), firstRow);
        QCOMPARE(app->UsedRangeRowsCount(), rows);
    }

    void switchingSheetsReadsEachAfresh()
    {
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(Fixture("workbook.xlsx"));
        app->WorkSheetActivate(5);
        QCOMPARE(app->Cells(3, 1), QStringLiteral("r3@example.com"));
        app->WorkSheetActivate(2);
        QCOMPARE(app->Cells(1, 1), QStringLiteral("H1"));
        // Going back to sheet 5 checks both directions of a switch. Rows kept from sheet 2, or a
        // reading position left at the end of sheet 5 by the first visit, would give another text
        // here.
        app->WorkSheetActivate(5);
        QCOMPARE(app->Cells(3, 1), QStringLiteral("r3@example.com"));
    }

    void lastOpenedWorkbookIsActive()
    {
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(Fixture("workbook.xlsx"));
        // Adding a workbook makes it the active one, and it has one sheet; opening another file
        // then takes its place with five. The counts differ so that a call answered by the wrong
        // workbook is noticed.
        app->WorkBooksAdd();
        QCOMPARE(app->WorkSheetsCount(), 1);
        app->WorkBooksOpen(Fixture("workbook.xls"));
        QCOMPARE(app->WorkSheetsCount(), 5);
        app->WorkBooksClose();
        // Closing leaves no workbook active. It does not fall back to one opened earlier, so the
        // next call has to fail.
        QVERIFY(!ErrorOf([&] { app->WorkSheetsCount(); }).isNull());
    }

    // ---- files that are not good workbooks ----

    void badFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // The reason is a piece of the expected message, not the whole of it. Where a row gives a
        // plain fragment, the exact wording around it may change without breaking the test.
        QTest::newRow("text renamed to .xlsx") << "text.xlsx" << DataConst::NotAWorkbook;
        QTest::newRow("text renamed to .xls") << "text.xls" << DataConst::NotAWorkbook;
        QTest::newRow("truncated .xlsx") << "truncated.xlsx"
                                         << "zip container";
        QTest::newRow("truncated .xls") << "truncated.xls"
                                        << "truncated";
        QTest::newRow("zip without a workbook") << "noworkbook.xlsx"
                                                << "without a workbook part";
        QTest::newRow("OpenDocument") << "sheet.ods" << DataConst::OpenDocumentNotSupported;
        QTest::newRow("binary workbook") << "binary.xlsb" << DataConst::BinaryWorkbookNotSupported;
        QTest::newRow("document type") << "doctype.xlsx" << DataConst::XmlDoctypeRefused.arg("xl/workbook.xml");
        QTest::newRow("row beyond the limit") << "hugerow.xlsx"
                                              << "2000000";
        // XFE is column 16385, one past the last allowed column, XFD.
        QTest::newRow("column beyond the limit") << "hugecol.xlsx"
                                                 << "XFE1";
        QTest::newRow("missing shared string") << "badsst.xlsx"
                                               << "shared string 99999";
        QTest::newRow("broken XML") << "badxml.xlsx"
                                    << "not well-formed";
        QTest::newRow("zip bomb") << "bomb.xlsx"
                                  << "times its packed size";
        QTest::newRow("missing file") << "no-such-file.xlsx"
                                      << "";
    }
    void badFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QString path = Fixture(file);
        auto app = CreateSpreadsheetApp();
        // Errors may come at opening or when the sheet is read; either way they name the file.
        const QString error = ErrorOf([&] {
            app->WorkBooksOpen(path);
            app->WorkSheetActivate(1);
            app->Cells(1, 1);
        });
        QVERIFY2(!error.isNull(), "no error");
        // The path must be in the message whichever call failed, so the user can tell which file
        // is meant.
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // What is not a regular file is refused as it is opened, before a first byte is read
    // (a named pipe would block the read for good), with the reason Import From Text gives.
    void notRegularFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder.xlsx"
                                << "Is a directory";
        QTest::newRow("named pipe") << "pipe.xlsx" << DataConst::FileIsPipe;
        // Reading this device never reaches an end, so it has to be refused by its type and not by
        // its content.
        QTest::newRow("device") << "/dev/zero" << DataConst::FileIsDevice;
    }
    void notRegularFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The folder and the pipe are made for each row, also when the row names just one of them.
        // The folder carries a workbook's suffix, so the name alone cannot be what gets it
        // refused.
        QVERIFY(QDir(dir.path()).mkdir("folder.xlsx"));
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("pipe.xlsx")).constData(), 0600), 0);
        const QString path = QDir(dir.path()).filePath(name);  // an absolute name stays as it is
        auto app = CreateSpreadsheetApp();
        // The whole message is compared, and the open is the only call made, so the refusal has to
        // come from the open itself and not from a later read.
        QCOMPARE(ErrorOf([&] { app->WorkBooksOpen(path); }), DataConst::CannotOpenFile.arg(path, reason));
        // the .xlsx reader, which the fuzz target calls by itself, checks too
        QCOMPARE(ErrorOf([&] { OpenXlsxWorkbook(path); }), DataConst::CannotOpenFile.arg(path, reason));
    }

    // The first-bytes check that picks a reader, and that also tells workbooks
    // from text files given on the command line or dropped on the list.
    void workbookFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::newRow(".xlsx") << Fixture("workbook.xlsx") << int(TWorkbookFormat::Xlsx);
        QTest::newRow(".xls") << Fixture("workbook.xls") << int(TWorkbookFormat::Xls);
        QTest::newRow("text named .xlsx") << Fixture("text.xlsx") << int(TWorkbookFormat::None);
        QTest::newRow("text named .xls") << Fixture("text.xls") << int(TWorkbookFormat::None);
        // Only the first bytes are looked at, and an OpenDocument file begins like any other zip.
        // It goes to the .xlsx reader, which then refuses it with a reason of its own, as badFiles
        // checks.
        QTest::newRow("OpenDocument (a zip too)") << Fixture("sheet.ods") << int(TWorkbookFormat::Xlsx);
        // A path that cannot be read as a file answers None and throws nothing, so a caller can
        // ask about a path before knowing what it is.
        QTest::newRow("missing file") << Fixture("no-such-file.xlsx") << int(TWorkbookFormat::None);
        QTest::newRow("folder") << QStringLiteral(SORVANTA_FIXTURES "/spreadsheet") << int(TWorkbookFormat::None);
        // Opening a pipe would wait for a writer; it is text, read whole by the text import.
        QTest::newRow("pipe") << QStringLiteral("pipe") << int(TWorkbookFormat::None);
    }
    void workbookFormat()
    {
        QFETCH(QString, file);
        QFETCH(int, format);
        QTemporaryDir dir;
        // The table cannot hold the pipe's real path, because the temporary folder exists only
        // while this function runs. The row gives a mark instead, which is replaced here by a pipe
        // made on the spot.
        if (file == QStringLiteral("pipe")) {
            file = dir.filePath(file);
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }
        // Nothing ever writes to the pipe, so an implementation that opened it in the usual
        // blocking way would hang here instead of failing.
        QCOMPARE(int(WorkbookFileFormat(file)), format);
    }

    void workbookFormatOfBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("format");
        QTest::newRow("empty") << QByteArray() << int(TWorkbookFormat::None);
        QTest::newRow("zip entry") << QByteArray("PK\x03\x04") << int(TWorkbookFormat::Xlsx);
        QTest::newRow("empty zip") << QByteArray("PK\x05\x06\0\0\0\0") << int(TWorkbookFormat::Xlsx);
        // One byte short of the zip row above. Input shorter than the signature is no match and
        // must not be read past its end; the compound document and BOF rows that are cut short
        // check the same with 7 of 8 bytes.
        QTest::newRow("zip cut short") << QByteArray("PK\x03") << int(TWorkbookFormat::None);
        QTest::newRow("compound document")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << int(TWorkbookFormat::Xls);
        QTest::newRow("compound document cut short")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7) << int(TWorkbookFormat::None);
        QTest::newRow("text") << QByteArray("a@b.c\r\n") << int(TWorkbookFormat::None);
        // Excel 2.x to 4.0 files: a bare record stream that begins with a worksheet's BOF record
        QTest::newRow("Excel 2.x") << QByteArray("\x09\x00\x04\x00\x02\x00\x10\x00", 8) << int(TWorkbookFormat::Xls);
        QTest::newRow("Excel 3.0") << QByteArray("\x09\x02\x06\x00\x00\x00\x10\x00", 8) << int(TWorkbookFormat::Xls);
        QTest::newRow("Excel 4.0") << QByteArray("\x09\x04\x06\x00\x00\x00\x10\x00", 8) << int(TWorkbookFormat::Xls);
        QTest::newRow("Excel 4.0 workbook")
            << QByteArray("\x09\x04\x06\x00\x00\x00\x00\x01", 8) << int(TWorkbookFormat::Xls);
        QTest::newRow("bare Excel 97 stream")
            << QByteArray("\x09\x08\x10\x00\x00\x06\x05\x00", 8) << int(TWorkbookFormat::Xls);
        QTest::newRow("Excel 4.0 sheet under the later BOF id, version 0")
            << QByteArray("\x09\x08\x06\x00\x00\x00\x10\x00", 8) << int(TWorkbookFormat::Xls);
        // Differs from the row before it in a single byte, 99 for 10, and is refused. The record
        // id alone is therefore not enough to be taken for a workbook.
        QTest::newRow("later BOF id, version 0, kind unknown")
            << QByteArray("\x09\x08\x06\x00\x00\x00\x99\x00", 8) << int(TWorkbookFormat::None);
        // Again one changed byte against an accepted row: this is the Excel 2.x row with another
        // kind, and the next is the bare Excel 97 row with another version. An ordinary file that
        // happens to start with similar bytes should not be taken for a workbook.
        QTest::newRow("BOF of an unknown kind")
            << QByteArray("\x09\x00\x04\x00\x02\x00\x99\x00", 8) << int(TWorkbookFormat::None);
        QTest::newRow("BOF of an unknown version")
            << QByteArray("\x09\x08\x10\x00\x00\x07\x05\x00", 8) << int(TWorkbookFormat::None);
        QTest::newRow("BOF cut short") << QByteArray("\x09\x00\x04\x00\x02\x00\x10", 7) << int(TWorkbookFormat::None);
    }
    void workbookFormatOfBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        QCOMPARE(int(WorkbookFormatOf(bytes)), format);
    }

    void tooManyZipEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("many.xlsx");
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        QVERIFY(zip);
        // The loop includes the limit itself, so it makes one entry more than is allowed, the
        // smallest archive that has to be refused. The number in the name keeps the entries
        // distinct, as libzip does not accept the same name twice here.
        for (int i = 0; i <= DataConst::SpreadsheetMaxZipEntries; ++i) {
            const QByteArray name = "part" + QByteArray::number(i);
            // The source has no data, and the last argument tells libzip not to free the buffer,
            // which is a literal. Once zip_file_add succeeds the archive owns the source, so there
            // is nothing to release here.
            zip_source_t *s = zip_source_buffer(zip, "", 0, 0);
            QVERIFY(zip_file_add(zip, name.constData(), s, 0) >= 0);
        }
        // libzip collects the changes and writes the file when the archive is closed. Before this
        // call there is nothing at the path to open.
        QCOMPARE(zip_close(zip), 0);
        auto app = CreateSpreadsheetApp();
        const QString message = ErrorOf([&] { app->WorkBooksOpen(path); });
        QVERIFY2(message.contains(QString::number(DataConst::SpreadsheetMaxZipEntries)), qPrintable(message));
    }

    // Elements are SpreadsheetML's by their namespace, whatever prefix names it and
    // wherever it is declared; a namesake in another namespace is not read.
    void namespacesByUri_data()
    {
        QTest::addColumn<QByteArray>("worksheet");
        QTest::addColumn<QString>("a1");
        QTest::addColumn<QString>("b1");
        const QByteArray main = TestWorkbook::MainNs;
        // Shared by the first and the last case, which differ only in the root element: one
        // declares the main namespace, the other declares none. Both must give the same two cells.
        const QByteArray row = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>";
        QTest::newRow("default namespace")
            << "<worksheet xmlns=\"" + main + "\"><sheetData>" + row + "</sheetData></worksheet>"
            << "1"
            << "2";
        QTest::newRow("namesakes under a prefix of another namespace")
            << "<worksheet xmlns=\"" + main
                   + "\" xmlns:o=\"urn:example:other\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                     "<o:c r=\"B1\"><o:v>2</o:v></o:c></row></sheetData></worksheet>"
            << "1"
            << "";
        // The root lies in a foreign namespace and is not what decides: the sheet data declares
        // the main namespace itself, so its cell is read.
        QTest::newRow("main namespace under a prefix declared below the root")
            << "<worksheet xmlns=\"urn:example:other\"><m:sheetData xmlns:m=\"" + main
                   + "\"><m:row r=\"1\"><m:c r=\"A1\"><m:v>1</m:v></m:c></m:row></m:sheetData></worksheet>"
            << "1"
            << "";
        // The prefix p means the main namespace inside the first row and another one inside the
        // second. A reader that kept the first meaning after its row had ended would take the
        // second cell for B1 and show 2.
        QTest::newRow("a prefix out of its element's scope")
            << "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\" xmlns:p=\"" + main
                   + "\"><p:c r=\"A1\"><p:v>1</p:v></p:c></row><row r=\"2\" xmlns:p=\"urn:example:other\">"
                     "<p:c r=\"B1\"><p:v>2</p:v></p:c></row></sheetData></worksheet>"
            << "1"
            << "";
        QTest::newRow("default namespace of another kind inside")
            << "<worksheet xmlns=\"" + main
                   + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                     "<c r=\"B1\" xmlns=\"urn:example:other\"><v>2</v></c></row></sheetData></worksheet>"
            << "1"
            << "";
        // Elements without a namespace are accepted too, so leniency ends at a namespace that is
        // declared and is a different one.
        QTest::newRow("no namespace, read alike") << "<worksheet><sheetData>" + row + "</sheetData></worksheet>"
                                                  << "1"
                                                  << "2";
    }
    void namespacesByUri()
    {
        QFETCH(QByteArray, worksheet);
        QFETCH(QString, a1);
        QFETCH(QString, b1);
        QTemporaryDir dir;
        const QString path = dir.filePath("ns.xlsx");
        QVERIFY(TestWorkbook::Write(path, worksheet));
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(path);
        app->WorkSheetActivate(1);
        QCOMPARE(app->Cells(1, 1), a1);
        QCOMPARE(app->Cells(1, 2), b1);
    }

    // ---- sizes: what a cap lets through and what it refuses, to the byte ----

    // A cell holds at most 32,767 characters, counted as spreadsheet programs
    // count them (UTF-16 units) after the _xHHHH_ escapes are decoded.
    void cellTextCap_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<int>("length");  // of the text read; -1: refused
        QTest::addColumn<QString>("reason");
        // Puts the text directly into cell A1, without the shared strings. The cap can then be
        // tested on the sheet part alone.
        const auto inlineCell = [](const QByteArray &text) {
            return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
        };
        const QByteArray emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
        // The arguments are row 1, column 1 and the limit. The message is built from the same
        // constants the server uses, so a new wording needs no change here, but a new limit does.
        const QString cellTooLong =
            DataConst::WorkbookTooLarge.arg(DataConst::CellTextTooLong.arg(1).arg(1).arg(32767));
        QTest::newRow("32,767 letters") << inlineCell(QByteArray(32767, 'a')) << QByteArray() << 32767 << QString();
        QTest::newRow("32,768 letters") << inlineCell(QByteArray(32768, 'a')) << QByteArray() << -1 << cellTooLong;
        // An escape such as _x0041_ takes 7 bytes and decodes to the single letter A, so 32767 * 7
        // = 229369 bytes make a text of just the allowed length. A cap applied to the raw bytes
        // would refuse this cell.
        QTest::newRow("32,767 escapes, 229,369 bytes")
            << inlineCell(QByteArray("_x0041_").repeated(32767)) << QByteArray() << 32767 << QString();
        // 16383 emoji of two units plus one letter make 32767 units, the limit. The next case has
        // 16384 emoji, so 32768 units: one too many, although it is only half as many code points.
        QTest::newRow("units of two, 32,767 in all")
            << inlineCell(emoji.repeated(16383) + 'a') << QByteArray() << 32767 << QString();
        QTest::newRow("units of two, 32,768 in all")
            << inlineCell(emoji.repeated(16384)) << QByteArray() << -1 << cellTooLong;
        QTest::newRow("formula text of 32,768")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>x</f><v>") + QByteArray(32768, 'a') + "</v></c></row>"
            << QByteArray() << -1 << cellTooLong;
        const QByteArray sharedCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
        QTest::newRow("shared string of 32,767")
            << sharedCell << TestWorkbook::SharedStrings("<si><t>" + QByteArray(32767, 'b') + "</t></si>", 1) << 32767
            << QString();
        // Either run has 16384 characters and would pass alone; joined they make 32768. The cap
        // has to be applied to the string as a whole. The error names the string by its index, 0,
        // and not by a cell.
        QTest::newRow("shared string of 32,768 in two runs")
            << sharedCell
            << TestWorkbook::SharedStrings("<si><r><t>" + QByteArray(16384, 'b') + "</t></r><r><t>"
                                               + QByteArray(16384, 'c') + "</t></r></si>",
                                           1)
            << -1 << DataConst::WorkbookTooLarge.arg(DataConst::SharedStringTooLong.arg(0).arg(32767));
    }
    void cellTextCap()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QByteArray, shared);
        QFETCH(int, length);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("cap.xlsx");
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(sheetData), shared));
        auto app = CreateSpreadsheetApp();
        // The open stands outside ErrorOf, so it has to succeed even for the refused cases. The
        // error comes once the sheet is read, which is why the message below names the sheet, also
        // for a shared string.
        app->WorkBooksOpen(path);
        QString text;
        const QString error = ErrorOf([&] {
            app->WorkSheetActivate(1);
            text = app->Cells(1, 1);
        });
        // On refusal the full message is compared; otherwise the length alone is, and it is
        // counted in UTF-16 units like the cap, since that is what QString::size returns.
        if (length < 0) {
            QCOMPARE(error, DataConst::CannotReadSheet.arg(path, QStringLiteral("Sheet1"), reason));
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(text.size(), length);
        }
    }

    // One tag with its attributes, or one comment, of 1 MiB is read; a byte more is refused. The
    // verdict does not depend on where the token falls in the chunks the part is read in, nor on
    // what follows it (newer expat releases hold complete tokens back behind a long one).
    void xmlTokenCap_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<bool>("read");
        const qsizetype cap = DataConst::SpreadsheetMaxXmlTokenBytes;
        const QByteArray cell = "<c r=\"A1\"><v>1</v></c></row>";
        // The fixed characters of the tag, from <row to the closing bracket, are 20, so length -
        // 20 digits make the tag exactly that long. Changing the attributes here means changing
        // the 20 as well.
        const auto tag = [&](qsizetype length) {  // <row r="1" spans="111…"> of that length
            return "<row r=\"1\" spans=\"" + QByteArray(length - 20, '1') + "\">" + cell;
        };
        // The comment marks take 4 + 3 = 7 characters. The row's end tag, 6 characters, is cut
        // from the cell text and put back after the comment, so the comment lies inside the row
        // and behind the cell.
        const auto comment = [&](qsizetype length) {
            return "<row r=\"1\">" + cell.left(cell.size() - 6) + "<!--" + QByteArray(length - 7, 'x') + "-->"
                   + "</row>";
        };
        QTest::newRow("tag of 1 MiB") << tag(cap) << true;
        QTest::newRow("tag of 1 MiB + 1") << tag(cap + 1) << false;
        QTest::newRow("tag of 1.2 MiB") << tag(cap + cap / 5) << false;
        QTest::newRow("comment of 1 MiB") << comment(cap) << true;
        QTest::newRow("comment of 1 MiB + 1") << comment(cap + 1) << false;
        // The leading blanks move the long tag to another place in the input, so it is split
        // differently between the chunks while its length stays the same.
        const QByteArray spaces(200 * 1024, ' ');
        QTest::newRow("tag of 1 MiB after 200 KiB") << spaces + tag(cap) << true;
        QTest::newRow("tag of 1 MiB + 1 after 200 KiB") << spaces + tag(cap + 1) << false;
        QByteArray rows;
        // Rows 2 to 3000, that is 2,999 short ones behind the long token. They check that tokens
        // held back behind it are not counted as part of it.
        for (int r = 2; r <= 3000; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>"
                    + QByteArray::number(r) + "</v></c></row>";
        QTest::newRow("tag of 1 MiB, then 2,999 rows") << tag(cap) + rows << true;
        QTest::newRow("comment of 1 MiB, then 2,999 rows") << comment(cap) + rows << true;
        // never closed: refused as too long before the rest of the part is read
        QTest::newRow("tag open for 3 MiB") << "<row r=\"1\" spans=\"" + QByteArray(3 * cap, '1') << false;
    }
    void xmlTokenCap()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath("token.xlsx");
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(sheetData)));
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(path);
        QString text;
        const QString error = ErrorOf([&] {
            app->WorkSheetActivate(1);
            text = app->Cells(1, 1);
        });
        // A token of allowed length must also leave the data intact, so the cell is checked and
        // not just the missing error. A refused one has to name the part inside the archive and
        // the limit in bytes.
        if (read) {
            QCOMPARE(error, QString());
            QCOMPARE(text, QStringLiteral("1"));
        } else {
            QCOMPARE(error, DataConst::CannotReadSheet.arg(path, QStringLiteral("Sheet1"),
                                                           DataConst::XmlTokenTooLong.arg("xl/worksheets/sheet1.xml")
                                                               .arg(DataConst::SpreadsheetMaxXmlTokenBytes)));
        }
    }

    // Real sheet parts pack far better than 100 : 1: long repeated strings (whose
    // values account for what they unpack to, at any ratio) and runs of formatted
    // empty cells (nothing to show, up to 200 : 1). A part that unpacks past both
    // is a bomb (bomb.xlsx, in badFiles).
    void wellPackedParts_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<double>("leastRatio");  // of the sheet's or the strings' part, as made
        QByteArray strings, rows;
        const int count = 600;
        for (int i = 0; i < count; ++i) {
            // 14 characters repeated 2140 times are 29960, plus up to three digits, which stays
            // below the 32767 a cell may hold. The number at the end makes each string different
            // while the part still packs extremely well. 600 of them come to about 18 million
            // characters.
            strings += "<si><t>" + QByteArray("repeated text ").repeated(2140) + QByteArray::number(i) + "</t></si>";
            rows += "<row r=\"" + QByteArray::number(i + 1) + "\"><c r=\"A" + QByteArray::number(i + 1)
                    + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c></row>";
        }
        QTest::newRow("long repeated strings")
            << rows << TestWorkbook::SharedStrings(strings, count) << count
            << QStringLiteral("repeated text ").repeated(2140) + QString::number(count - 1) << 200.0;
        // rows of 100 formatted empty cells and one number, as a program that leaves out
        // the optional cell references writes them: about 130 : 1
        QByteArray empty;
        const int emptyRows = 30000;
        // These rows and cells carry no r attribute, so their positions follow from their order.
        // The multiplication scatters the numbers; counting up evenly would let the part pack
        // better than intended.
        for (int r = 1; r <= emptyRows; ++r)
            empty += "<row>" + QByteArray("<c s=\"1\"/>").repeated(100) + "<c><v>"
                     + QByteArray::number(r * 7919 % 1000003) + "</v></c></row>";
        // The last row does give its position, 30001. It is found there only if the rows before it
        // were counted correctly without references.
        empty += "<row r=\"" + QByteArray::number(emptyRows + 1) + "\"><c r=\"A" + QByteArray::number(emptyRows + 1)
                 + "\" t=\"inlineStr\"><is><t>end@example.com</t></is></c></row>";
        QTest::newRow("formatted empty cells")
            << empty << QByteArray() << emptyRows + 1 << QStringLiteral("end@example.com") << 100.0;
    }
    void wellPackedParts()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QByteArray, shared);
        QFETCH(int, lastRow);
        QFETCH(QString, lastText);
        QFETCH(double, leastRatio);
        QTemporaryDir dir;
        const QString path = dir.filePath("packed.xlsx");
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(sheetData), shared));
        // the made part is past the free start and packs as the case says
        const char *part = shared.isEmpty() ? "xl/worksheets/sheet1.xml" : "xl/sharedStrings.xml";
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        QVERIFY(zip);
        zip_stat_t st;
        QCOMPARE(zip_stat(zip, part, 0, &st), 0);
        zip_discard(zip);
        // A part below this size would not have its ratio judged, and the test would pass without
        // testing anything.
        QVERIFY(qint64(st.size) > DataConst::SpreadsheetWorkFreeBytes);
        const double ratio = double(st.size) / double(st.comp_size);
        // Guards the made data, not the reader. The ratio must be above what the case promises.
        // The sheet of empty cells must also stay within the allowed maximum, as it has no values
        // to account for its size; the strings may go beyond it.
        QVERIFY2(ratio > leastRatio && (!shared.isEmpty() || ratio <= DataConst::SpreadsheetMaxCompressionRatio),
                 qPrintable(QString::number(ratio)));

        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(path);
        app->WorkSheetActivate(1);
        QCOMPARE(app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1, lastRow);
        QCOMPARE(app->Cells(lastRow, 1), lastText);
    }

    // One long shared string shown by 10,000 cells: every cell gives it whole.
    void longSharedStringInManyCells()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shared.xlsx");
        QByteArray rows;
        for (int r = 1; r <= 10000; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                    + "\" t=\"s\"><v>0</v></c></row>";
        // 26 letters times 1261 are 32786 characters, cut to 32767, the longest text a cell may
        // hold.
        const QByteArray text = QByteArray("abcdefghijklmnopqrstuvwxyz").repeated(1261).left(32767);
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(rows),
                                    TestWorkbook::SharedStrings("<si><t>" + text + "</t></si>", 1)));
        // The file stays tiny while its cells show 10000 * 32767, about 328 million characters in
        // all. Storing the text again for each cell would cost that much memory, and a limit on
        // the text shown could wrongly refuse the file.
        QVERIFY(QFileInfo(path).size() < 100000);
        auto app = CreateSpreadsheetApp();
        app->WorkBooksOpen(path);
        app->WorkSheetActivate(1);
        QCOMPARE(app->UsedRangeRowsCount(), 10000);
        const QString expected = QString::fromLatin1(text);
        for (int r = 1; r <= 10000; ++r)
            if (app->Cells(r, 1) != expected)
                QFAIL(qPrintable(QStringLiteral("row %1").arg(r)));
    }

    // The picker's instance and the import's read one workbook: the second open of an
    // unchanged file takes what the first one read. A file changed between the two, even
    // to the same size and times, is read afresh.
    void changedWorkbookIsReadAfresh_data()
    {
        QTest::addColumn<bool>("timesPutBack");
        QTest::newRow("rewritten") << false;
        QTest::newRow("rewritten, same size, times put back") << true;
    }
    void changedWorkbookIsReadAfresh()
    {
        QFETCH(bool, timesPutBack);
        QTemporaryDir dir;
        const QString path = dir.filePath("changing.xlsx");
        // Both addresses used here have 17 characters, so the rewritten workbook can come out at
        // the same size as the first. Keep the lengths equal when changing them.
        const auto write = [&](const char *address) {
            return TestWorkbook::Write(
                path, TestWorkbook::Sheet(QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>") + address
                                          + "</t></is></c></row>"));
        };
        QVERIFY(write("first@example.com"));
        // Uses a new app for each read and closes it afterwards. What the second read takes over
        // must therefore be kept outside the app object.
        const auto readA1 = [&] {
            auto app = CreateSpreadsheetApp();
            app->WorkBooksOpen(path);
            app->WorkSheetActivate(1);
            const QString text = app->Cells(1, 1);
            app->WorkBooksClose();
            app->Quit();
            return text;
        };
        QCOMPARE(readA1(), QStringLiteral("first@example.com"));
        QCOMPARE(readA1(), QStringLiteral("first@example.com"));  // taken from the first read
        struct stat before
        {};
        // The times are taken before the rewrite, so that they can be put back after it.
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        QCOMPARE(readA1(), QStringLiteral("first@example.com"));
        QVERIFY(write("other@example.com"));
        if (timesPutBack) {
            // Access and modification time can be set; the time of the last status change cannot,
            // and it moves on with the rewrite and with this very call. Size and modification time
            // alone would not tell the two files apart.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            struct stat after
            {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
            // Makes sure that the case is what its name says. With a different size the change
            // would be easy to notice and the row would prove nothing more than the other one.
            QCOMPARE(after.st_size, before.st_size);
        }
        QCOMPARE(readA1(), QStringLiteral("other@example.com"));
    }

    // Damaged copies of the good workbooks: bytes changed or cut off at
    // places picked by a fixed seed. Each must read or fail with our error.
    void damagedCopiesFailCleanly_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *f : Formats)
            QTest::newRow(f) << Fixture(QStringLiteral("workbook.") + f);
    }
    void damagedCopiesFailCleanly()
    {
        QFETCH(QString, file);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray good = in.readAll();
        QTemporaryDir dir;
        // The seed is fixed, so a failing round fails again in the next run, with the same bytes.
        // Adding or removing a call to the generator changes the damage in the rounds that follow.
        QRandomGenerator random(20240611);
        int failed = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = good;
            // Rounds 4, 9, 14 and so on, 60 of the 300, cut the file to between zero bytes and one
            // byte less than its size. The other 240 overwrite one to eight bytes with random
            // values.
            if (round % 5 == 4) {
                bytes.truncate(random.bounded(bytes.size()));
            } else {
                const int changes = 1 + random.bounded(8);
                for (int k = 0; k < changes; ++k)
                    bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            }
            // The round is part of the name, so no copy shares a path with an earlier one, and a
            // path in a message points to the copy that caused it.
            const QString path = dir.filePath(QStringLiteral("damaged-%1.%2").arg(round).arg(QFileInfo(file).suffix()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.close();
            // Reading without an error is a good outcome as well. Only the program's own error
            // type is caught: another exception leaves the function and fails the test, and a
            // crash ends the run.
            try {
                auto app = CreateSpreadsheetApp();
                app->WorkBooksOpen(path);
                for (int sheet = 1; sheet <= app->WorkSheetsCount(); ++sheet) {
                    app->WorkSheetActivate(sheet);
                    const int last = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
                    // At most 20 rows of a sheet are fetched. Damage can make a used range very
                    // large, and 300 rounds of reading one in full would take too long.
                    for (int r = 1; r <= std::min(last, 20); ++r)
                        app->Cells(r, 1);
                }
            } catch (const ESorvantaError &e) {
                QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
                if (file.endsWith(QStringLiteral(".xls"))) {
                    // one style: the file (and sheet) named, then a sentence in plain words
                    const QString opening = DataConst::CannotOpenWorkbook.arg(path, QString());
                    // Finds the end of the quoted name, a quote, a full stop and a blank,
                    // searching from the path onwards, and steps over those three characters to
                    // the start of the sentence. Without a match this is -1 + 3 = 2, which the
                    // check for more than 3 below rejects.
                    const qsizetype at = e.Message().indexOf(QStringLiteral("\". "), e.Message().indexOf(path)) + 3;
                    QVERIFY2(e.Message().startsWith(opening)
                                 || e.Message().startsWith(QStringLiteral("Cannot read sheet \"")),
                             qPrintable(e.Message()));
                    QVERIFY2(at > 3 && at < e.Message().size() && e.Message()[at].isUpper(), qPrintable(e.Message()));
                    // The name of the library that does the reading means nothing to the user, so
                    // it must not show through in a message.
                    QVERIFY2(!e.Message().contains(QStringLiteral("FreeXL")), qPrintable(e.Message()));
                }
                ++failed;
            }
        }
        // If no copy had failed, the checks on the messages would not have run at all, and the
        // test would have shown nothing about them.
        QVERIFY(failed > 0);
    }

    // ---- calls on a wrong state ----

    void wrongState_data()
    {
        QTest::addColumn<int>("setup");  // 0 nothing open, 1 a file open, 2 after Quit, 3 new workbook
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");  // the whole error, or its start for a file's
        using namespace DataConst;
        QTest::newRow("count, nothing open") << 0 << "count" << ServerNoWorkbook;
        QTest::newRow("cells, nothing open") << 0 << "cells" << ServerNoWorkbook;
        QTest::newRow("used range, nothing open") << 0 << "used" << ServerNoWorkbook;
        QTest::newRow("sheet 0") << 1 << "name0" << ServerIndexOutOfRange.arg(0).arg(5);
        QTest::newRow("sheet after the last") << 1 << "activate6" << ServerIndexOutOfRange.arg(6).arg(5);
        QTest::newRow("row 0") << 1 << "row0" << ServerCellOutOfRange.arg(0).arg(1);
        QTest::newRow("column beyond the limit") << 1 << "column16385" << ServerCellOutOfRange.arg(1).arg(16385);
        QTest::newRow("writing to a file read") << 1 << "set" << ServerNotWritable;
        QTest::newRow("open after Quit") << 2 << "open" << ServerHasQuit;
        // Setup 3 has written rows 1 and 3. Starting row 3 finished the rows before it, so row 2
        // can no longer be written although it was left out. The two cases after this one try to
        // format and to read row 1, which is finished too.
        QTest::newRow("row before a written row") << 3 << "setBack" << ServerRowWritten.arg(2);
        QTest::newRow("bold row already written") << 3 << "boldBack" << ServerRowWritten.arg(1);
        QTest::newRow("reading a written row") << 3 << "readBack" << ServerRowNotReadable.arg(1);
        // The path of a new workbook is not known here, so only the start is given. The closing
        // quote at the end of the text marks it as a start for the comparison in the test.
        QTest::newRow("text too long for a cell") << 3 << "long" << QStringLiteral("Cannot write workbook \"");
    }
    void wrongState()
    {
        QFETCH(int, setup);
        QFETCH(QString, call);
        QFETCH(QString, message);
        auto app = CreateSpreadsheetApp();
        if (setup == 1 || setup == 2)
            app->WorkBooksOpen(Fixture("workbook.xlsx"));
        // The workbook is opened before the quit, so this state is an app that was in use and not
        // one that has just been created.
        if (setup == 2)
            app->Quit();
        if (setup == 3) {
            app->WorkBooksAdd();
            app->SetCells(1, 1, "a");
            app->SetCells(3, 1, "b");
        }
        // The table can hold only the name of a call, so this map turns it into the call itself. A
        // name in the table that is missing here makes at() throw, and the test fails instead of
        // skipping the row.
        const std::map<QString, std::function<void()>> calls = {
            {"count", [&] { app->WorkSheetsCount(); }},
            {"cells", [&] { app->Cells(1, 1); }},
            {"used", [&] { app->UsedRangeRowsCount(); }},
            {"name0", [&] { app->WorkSheetName(0); }},
            {"activate6", [&] { app->WorkSheetActivate(6); }},
            {"row0", [&] { app->Cells(0, 1); }},
            {"column16385", [&] { app->Cells(1, 16385); }},
            {"set", [&] { app->SetCells(1, 1, "x"); }},
            {"open", [&] { app->WorkBooksOpen(Fixture("workbook.xlsx")); }},
            {"setBack", [&] { app->SetCells(2, 1, "x"); }},
            {"boldBack", [&] { app->SetRowBold(1, true); }},
            {"readBack", [&] { app->Cells(1, 1); }},
            {"long", [&] { app->SetCells(4, 1, QString(DataConst::SpreadsheetMaxCellChars + 1, u'x')); }},
        };
        const QString error = ErrorOf(calls.at(call));
        // The whole message has to match, unless the expected text ends with a double quote; then
        // it is enough that the error begins with it.
        QVERIFY2(error == message || (message.endsWith(u'"') && error.startsWith(message)), qPrintable(error));
        // The prefix alone would accept a different reason, so the end of the message is checked
        // too: the cell, the 32768 characters it would hold (one over the limit) and the limit.
        if (call == u"long")
            QVERIFY2(
                error.endsWith(QStringLiteral("Cell (4, 1) would hold 32768 characters; a cell holds at most 32767.")),
                qPrintable(error));
    }

    void creationFailureCarriesTheProgId()
    {
        SetSpreadsheetAppFactory(
            []() -> std::unique_ptr<TSpreadsheetApp> { throw ESorvantaError("Class not registered"); });
        // The factory's own text and the program id are both put into the message, so the cause is
        // not lost when the error is passed on.
        QCOMPARE(ErrorOf([] { CreateSpreadsheetApp(); }),
                 DataConst::ServerCreateFailed.arg("Class not registered", DataConst::SpreadsheetProgId));
        // Without a factory set, the server falls back to its own way of creating the app. The
        // next line depends on this, so it cannot wait for cleanup().
        SetSpreadsheetAppFactory(nullptr);
        QVERIFY(CreateSpreadsheetApp());
    }

    // ---- writing a new workbook ----

    void exportWithoutHandOffFails()
    {
        auto app = CreateSpreadsheetApp();
        app->WorkBooksAdd();
        app->SetCells(1, 1, DataConst::SpreadsheetHeader);
        // The file is handed over when the workbook is made visible, so this is where a missing
        // hand-off is noticed. The test relies on cleanup() having removed the callback of an
        // earlier test.
        QCOMPARE(ErrorOf([&] { app->SetVisible(true); }), DataConst::ServerNoHandOff);
    }

    void exportReadBack()
    {
        // Chosen for what can get lost on the way: an empty line between others, blanks at both
        // ends, letters outside ASCII, and characters that XML needs escaped. The last line is not
        // empty, so the used range reaches the end of the list.
        const QStringList lines = {"a@example.com",   "", "  spaced@example.com  ", "ü@例え.jp", "<tag>&amp;\"'",
                                   "last@example.com"};
        QStringList handed;
        QString first;
        // Set to the path of the first hand-over while the list may grow, so the guard has one
        // fixed string to refer to. It removes the folder even when a check below returns early.
        TRemoveFolderOf removeFolder{first};
        SetWorkbookHandOff([&](const QString &path) {
            handed << path;
            first = handed.first();
        });
        auto app = CreateSpreadsheetApp();
        // the calls and their order as the export command makes them
        app->WorkBooksAdd();
        // The header is made bold before row 2 is begun. Rows are finished as soon as a later one
        // starts, and formatting row 1 after that is refused, as wrongState shows.
        app->SetCells(1, 1, DataConst::SpreadsheetHeader);
        app->SetRowBold(1, true);
        app->SetColumnWidth(1, DataConst::SpreadsheetColumnWidth);
        for (int i = 0; i < lines.size(); ++i)
            app->SetCells(i + 2, 1, lines[i]);
        app->SetVisible(true);
        QCOMPARE(handed.size(), 1);
        const QString path = handed[0];
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(QFileInfo(path).absolutePath().startsWith(QDir::tempPath()));
        // Destroys the app, as happens when the export command ends. The file now belongs to the
        // application that shows it, so it must outlive the object that made it.
        app.reset();
        QVERIFY2(QFileInfo(path).isFile(), "the handed-over file must stay");

        // read back by this program's own reader
        auto reader = CreateSpreadsheetApp();
        reader->WorkBooksOpen(path);
        reader->WorkSheetActivate(1);
        QCOMPARE(reader->Cells(1, 1), DataConst::SpreadsheetHeader);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(reader->Cells(i + 2, 1), lines[i]);
        // The header and six lines make 7 rows; the empty line in the middle counts, since the
        // range runs on to the last one.
        QCOMPARE(reader->UsedRangeRowsCount(), lines.size() + 1);
        reader->Quit();

        // and by an independent one
        QProcess python;
        // A trial import finds out whether the library is there. Without it the rest is skipped,
        // but the checks made with the program's own reader have already counted.
        python.start("/usr/bin/python3", {"-c", "import openpyxl"});
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            QSKIP("/usr/bin/python3 has no openpyxl");
        // Prints what it finds as one JSON object. An empty cell comes back as None and is turned
        // into an empty text, so that the rows can be compared with the lines directly.
        const char *script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(json.dumps({
    "header": ws["A1"].value,
    "bold": bool(ws["A1"].font.b),
    "width": ws.column_dimensions["A"].width,
    "rows": [ws.cell(row=r, column=1).value or "" for r in range(2, ws.max_row + 1)],
    "max_column": ws.max_column,
}))
)";
        python.start("/usr/bin/python3", {"-c", script, path});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QJsonObject got = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(got["header"].toString(), DataConst::SpreadsheetHeader);
        QVERIFY(got["bold"].toBool());
        // a spreadsheet stores the width with its padding; 10 characters wide is 10.7109375 or so
        QVERIFY2(got["width"].toDouble() >= 10 && got["width"].toDouble() < 11,
                 qPrintable(QString::number(got["width"].toDouble())));
        QCOMPARE(got["rows"].toVariant().toStringList(), lines);
        QCOMPARE(got["max_column"].toInt(), 1);
    }

    void emptyExportHasOnlyTheHeader()
    {
        QString handed;
        TRemoveFolderOf removeFolder{handed};
        SetWorkbookHandOff([&](const QString &path) { handed = path; });
        auto app = CreateSpreadsheetApp();
        app->WorkBooksAdd();
        app->SetCells(1, 1, DataConst::SpreadsheetHeader);
        app->SetRowBold(1, true);
        app->SetColumnWidth(1, DataConst::SpreadsheetColumnWidth);
        app->SetVisible(true);
        QVERIFY(!handed.isEmpty());
        // The same app opens the file it has just handed over, so it must still be usable for
        // reading after it has written a workbook.
        app->WorkBooksOpen(handed);
        QCOMPARE(app->Cells(1, 1), DataConst::SpreadsheetHeader);
        QCOMPARE(app->UsedRangeFirstRow(), 1);
        QCOMPARE(app->UsedRangeRowsCount(), 1);
    }

    void workbookNeverShownLeavesNoFolder()
    {
        // Folders of this name may exist already from other runs, so the list before is compared
        // with the list after instead of expecting none.
        const QStringList before = QDir::temp().entryList({"sorvanta-*"}, QDir::Dirs);
        {
            // The inner block destroys the app before the comparison. Two rows are written so that
            // the first is already finished and writing has really begun by then.
            auto app = CreateSpreadsheetApp();
            app->WorkBooksAdd();
            app->SetCells(1, 1, "x");
            app->SetCells(2, 1, "y");
        }
        QCOMPARE(QDir::temp().entryList({"sorvanta-*"}, QDir::Dirs), before);
    }

    void templateHasTheTemplateContentType()
    {
        QString handed;
        TRemoveFolderOf removeFolder{handed};
        SetWorkbookHandOff([&](const QString &path) { handed = path; });
        auto app = CreateSpreadsheetApp();
        app->WorkBooksAdd();
        app->SetCells(1, 1, "x@example.com");
        app->SetVisible(true);
        // The new path differs from the handed one, and the old file is gone afterwards. The guard
        // still works, because it needs only the folder in the old path and not the file.
        const QString xltx = MakeWorkbookTemplate(handed);
        QCOMPARE(QFileInfo(xltx).suffix(), QStringLiteral("xltx"));
        QVERIFY(!QFileInfo::exists(handed));
        const QByteArray types = ZipEntry(xltx, "[Content_Types].xml");
        // This check has to come before the next: an entry that could not be read gives no bytes
        // at all, and the check that the plain workbook type is absent would then pass for the
        // wrong reason.
        QVERIFY(types.contains("application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"));
        QVERIFY(!types.contains("spreadsheetml.sheet.main+xml"));
        app->WorkBooksOpen(xltx);
        QCOMPARE(app->Cells(1, 1), QStringLiteral("x@example.com"));
    }
};

// Runs the tests with a core application and no window system, so they also work without a
// display. The include after it brings in the meta-object code, which is needed here because the
// class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TTestSpreadsheet)
#include "tst_spreadsheet.moc"
