// What a file of addresses is, and the column an import takes from it,
// without a window: the file opened by its kind, the picked sheet's used range
// walked down one column, each cell trimmed, the whole capped.

#include "common/uDataConst.h"
#include "spreadsheet/uColumnRead.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "spreadsheet/uWorkbookReader.h"
#include "support/uTestSupport.h"
#include "support/uTestWorkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using TestSupport::ErrorOf;

namespace {

const TestSupport::TFixtures Workbooks(QStringLiteral("spreadsheet"));
const TestSupport::TFixtures Csv(QStringLiteral("csv"));

// The column as the import's keep sees it, one text a cell.
QStringList Cells(const QString &path, TFileKind kind, ColumnRead::TColumnChoice choice, qint64 *bytes = nullptr)
{
    QStringList cells;
    // The callback gets a view of each kept cell, so the text is copied into the list at once and
    // nothing here relies on how long the view stays valid.
    const qint64 read =
        ColumnRead::ReadColumn(path, kind, choice, [&](QByteArrayView cell) { cells << QString::fromUtf8(cell); });
    // The byte count is written only after ReadColumn has returned; when it throws, the caller's
    // own starting value stays in place.
    if (bytes)
        *bytes = read;
    return cells;
}

}  // namespace

// Makes the enum known to Qt's metatype system, through which addColumn and QFETCH store and check
// a column's type. The macro specialises a template of Qt's, so it has to stay outside the unnamed
// namespace.
Q_DECLARE_METATYPE(TFileKind)

class TestColumnRead : public QObject
{
    Q_OBJECT

private slots:
    // A workbook by its bytes whatever its name, then CSV by its name, then text.
    void fileKindOf_data()
    {
        // Each row copies a fixture under a new name, so that content and suffix vary
        // independently and a row shows which of the two decided.
        QTest::addColumn<QString>("source");  // copied under the new name; empty: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<TFileKind>("kind");
        const QString xlsx = Workbooks(QStringLiteral("workbook.xlsx"));
        const QString xls = Workbooks(QStringLiteral("workbook.xls"));
        const QString csv = Csv(QStringLiteral("python-writer.csv"));
        QTest::newRow(".xlsx") << xlsx << "book.xlsx" << TFileKind::Workbook;
        QTest::newRow(".xls") << xls << "book.xls" << TFileKind::Workbook;
        QTest::newRow("Excel 4.0 stream") << Workbooks(QStringLiteral("biff4.xls")) << "old.xls" << TFileKind::Workbook;
        QTest::newRow(".xlsx named .csv") << xlsx << "book.csv" << TFileKind::Workbook;
        QTest::newRow(".xls named .txt") << xls << "book.txt" << TFileKind::Workbook;
        QTest::newRow(".xlsx without a suffix") << xlsx << "book" << TFileKind::Workbook;
        QTest::newRow(".csv") << csv << "list.csv" << TFileKind::Csv;
        // The suffix is matched without regard to case.
        QTest::newRow(".TSV") << Csv(QStringLiteral("export.tsv")) << "LIST.TSV" << TFileKind::Csv;
        QTest::newRow(".txt") << csv << "list.txt" << TFileKind::Text;
        // A workbook suffix alone does not make a workbook. The bytes are not one, and the name is
        // not a CSV name either, so the file falls through to text although it holds CSV.
        QTest::newRow("CSV text named .xlsx") << csv << "list.xlsx" << TFileKind::Text;
        QTest::newRow("OpenDocument") << Workbooks(QStringLiteral("sheet.ods")) << "sheet.ods" << TFileKind::Workbook;
        // With no file there are no bytes to look at and the name alone decides: .csv still gives
        // CSV, while .xlsx ends as text.
        QTest::newRow("missing .xlsx") << QString() << "gone.xlsx" << TFileKind::Text;
        QTest::newRow("missing .csv") << QString() << "gone.csv" << TFileKind::Csv;
    }
    void fileKindOf()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(TFileKind, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The copy is checked because a failed one would leave no file at the path, and the row
        // would then test the missing-file case instead.
        if (!source.isEmpty())
            QVERIFY(QFile::copy(source, path));
        QCOMPARE(FileKindOf(path), kind);
    }

    // A pipe named like a workbook is not read to find out: it stays the
    // text file its name says, for the text reader to refuse.
    void aPipeIsNotLookedInto()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pipe.xlsx"));
        // Nothing ever writes to this pipe. Opening it for reading in the ordinary blocking way
        // would wait for a writer, so a FileKindOf that looked inside would hang the test rather
        // than fail it.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(FileKindOf(path), TFileKind::Text);
    }

    void readColumn_data()
    {
        // Sheet, column and first row count from 1 in these choices, unlike
        // TWorkbookReader::ReadSheet, which takes the first sheet as 0.
        QTest::addColumn<QString>("path");
        QTest::addColumn<TFileKind>("kind");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<QStringList>("cells");
        // Numbers, booleans and dates reach the import as the text a cell shows, so a date is
        // expected as 2023-04-05 and a long number in exponent form. One list serves both formats
        // below, which holds the .xlsx and .xls readers to the same wording.
        const QStringList emails{
            "alice@example.com",    "12345", "1.5", "bob@example.com", "6", "TRUE", "2023-04-05", "carol@example.com",
            "1.23456789012346E+17", "-0.25"};
        QStringList range3;
        for (int r = 3; r <= 10; ++r)
            range3 << QStringLiteral("r%1@example.com").arg(r);
        for (const char *format : {"xlsx", "xls"}) {
            const QString file = Workbooks(QStringLiteral("workbook.") + QLatin1String(format));
            QTest::addRow("%s header kept", format)
                << file << TFileKind::Workbook << 1 << 1 << 1 << QStringList{"Email"} + emails;
            QTest::addRow("%s first row left out", format) << file << TFileKind::Workbook << 1 << 1 << 2 << emails;
            // Starting at row 2 of a sheet with a single row is no error: it gives no cells and a
            // byte count of 0.
            QTest::addRow("%s one row, left out", format)
                << file << TFileKind::Workbook << 4 << 1 << 2 << QStringList{};
            QTest::addRow("%s used range from row 3", format) << file << TFileKind::Workbook << 5 << 1 << 1 << range3;
        }
        QTest::newRow("CSV, quoted comma") << Csv(QStringLiteral("python-writer.csv")) << TFileKind::Csv << 1 << 3 << 2
                                           << QStringList{"ACME, Inc.", "Park & Sons", u"Ünïcødé GmbH"_qs};
        // empty cells and cells of blanks are left out
        QTest::newRow("CSV, ragged rows") << Csv(QStringLiteral("ragged.csv")) << TFileKind::Csv << 1 << 3 << 2
                                          << QStringList{"ann@example.com", "bo@example.org", "cy@example.net"};
        // The cells given here are not compared; readColumn checks the refusal for this row and
        // returns before it gets to them.
        QTest::newRow("CSV read as a workbook is refused")
            << Csv(QStringLiteral("python-writer.csv")) << TFileKind::Workbook << 1 << 1 << 1 << QStringList{};
    }
    void readColumn()
    {
        QFETCH(QString, path);
        QFETCH(TFileKind, kind);
        QFETCH(int, sheet);
        QFETCH(int, column);
        QFETCH(int, firstRow);
        QFETCH(QStringList, cells);
        QStringList read;
        // Starts at -1 so that a count never written cannot pass for the 0 expected when no cell
        // is read.
        qint64 bytes = -1;
        const QString error = ErrorOf([&] { read = Cells(path, kind, {sheet, column, firstRow}, &bytes); });
        if (kind == TFileKind::Workbook && path.endsWith(u".csv")) {
            QCOMPARE(error, DataConst::CannotOpenWorkbook.arg(path, DataConst::NotAWorkbook));
            return;
        }
        QCOMPARE(error, QString());
        QCOMPARE(read, cells);
        qint64 expected = 0;
        // The returned count is each cell's UTF-8 length plus one, not its number of characters.
        // "Ünïcødé GmbH" has 12 characters, four of them two bytes long, so it adds 16 + 1 = 17.
        for (const QString &cell : cells)
            expected += cell.toUtf8().size() + 1;
        QCOMPARE(bytes, expected);
    }

    // Blanks and control characters around a cell's text go; inside it they stay.
    void cellsAreTrimmed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("blanks.xlsx"));
        QByteArray rows;
        // Tab, carriage return and line feed in the third text are character references, because
        // an XML parser turns a literal carriage return into a line feed before the reader sees
        // it. The fourth text holds only blanks and must yield no cell, so five rows give four
        // results.
        const QByteArray texts[] = {"  ann@example.com", "bo@example.org\t ", "&#x9;cy dee@example.net&#xD;&#xA;",
                                    " \t ", "e\tf"};
        int r = 0;
        for (const QByteArray &text : texts) {
            const QByteArray row = QByteArray::number(++r);
            // Without xml:space="preserve" the blanks around the text could be dropped as the
            // sheet is read, and the trimming would have nothing left to do.
            rows += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text
                    + "</t></is></c></row>";
        }
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(rows)));
        QCOMPARE(Cells(path, TFileKind::Workbook, {1, 1, 1}),
                 (QStringList{"ann@example.com", "bo@example.org", "cy dee@example.net", "e\tf"}));
    }

    // The cells' text is capped as a text file is: a column of 1 GiB and a
    // little more is refused with the file's and the sheet's names.
    void pastTheCapIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.xlsx"));
        QByteArray rows;
        // Each cell costs 32,767 bytes and one more, 32,768 in all. 1 GiB is 32,768 times that, so
        // 32,800 rows go past it by 32 cells.
        for (int r = 1; r <= 32800; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                    + "\" t=\"s\"><v>0</v></c></row>";
        // The long text is stored once as a shared string and every cell points to index 0, so a
        // small file stands for more than 1 GiB of cell text.
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(rows),
                                    TestWorkbook::SharedStrings("<si><t>" + QByteArray(32767, 'a') + "</t></si>", 1)));
        qint64 kept = 0;
        const QString error = ErrorOf([&] {
            // The callback only adds up sizes, with the same extra byte per cell as ReadColumn's
            // count, so the test never holds the column's text in memory.
            ColumnRead::ReadColumn(path, TFileKind::Workbook, {1, 1, 1},
                                   [&](QByteArrayView cell) { kept += cell.size() + 1; });
        });
        QCOMPARE(error, DataConst::SpreadsheetImportTooLarge.arg(path, QStringLiteral("Sheet1")).arg(1024));
        // Together the two bounds pin down where reading stops: no cell is handed over that would
        // pass the cap, and the refusal comes less than one cell's 32,768 bytes short of it.
        QVERIFY(kept <= DataConst::SpreadsheetImportMaxBytes);
        QVERIFY(kept > DataConst::SpreadsheetImportMaxBytes - 32768);
    }

    void trimControls_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("trimmed");
        QTest::newRow("nothing around") << QByteArray("a@b.c") << QByteArray("a@b.c");
        // At the end only the blank goes. The byte 0x7f does not count as a control to trim, and
        // it stops the trimming there.
        QTest::newRow("blanks and controls") << QByteArray(" \t\x01\r\na@b.c\x7f ") << QByteArray("a@b.c\x7f");
        QTest::newRow("only blanks") << QByteArray(" \t ") << QByteArray();
        // A no-break space is two bytes in UTF-8 and counts as text, so trimming by Unicode's idea
        // of white space would break this row.
        QTest::newRow("no-break space kept") << QByteArray("\xc2\xa0x\xc2\xa0") << QByteArray("\xc2\xa0x\xc2\xa0");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void trimControls()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, trimmed);
        QCOMPARE(ColumnRead::TrimControls(text).toByteArray(), trimmed);
    }
};

QTEST_GUILESS_MAIN(TestColumnRead)
#include "tst_columnread.moc"
