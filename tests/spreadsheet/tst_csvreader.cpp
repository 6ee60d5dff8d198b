// The CSV reader: files as spreadsheet programs and Python write them, read
// cell for cell as Python's csv module reads them (tests/fixtures/csv/
// expected.json, made by make_csv.py); the delimiter rule; the caps; broken
// files refused with the file and the line.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "spreadsheet/uCsvReader.h"
#include "textfile/uTextFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString Fixtures = QStringLiteral(SORVANTA_FIXTURES "/csv/");

QJsonObject Expected()
{
    QFile file(Fixtures + QStringLiteral("expected.json"));
    // Aborts instead of returning an empty object, which would leave fixtures_data without rows,
    // so that no fixture would be compared.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read expected.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The message a read fails with, or "" when it succeeds.
QString FailureOf(const std::function<void()> &read)
{
    // Only the program's own error type becomes a message. Any other exception passes through and
    // fails the test instead of being taken for a refusal.
    try {
        read();
    } catch (const ESorvantaError &e) {
        return e.Message();
    }
    return {};
}

// Every cell of rows (1-based rows and columns) against the sheet, one
// column past the longest row included.
void CompareCells(const TSheetData &sheet, const QList<QStringList> &rows)
{
    qsizetype width = 0;
    for (const QStringList &row : rows)
        width = std::max(width, row.size());
    // QStringList::value gives an empty string past a row's end, so short rows are expected to
    // read as empty up to the width of the longest. A failed check returns from this helper only,
    // not from the calling test, so callers should have nothing after it that relies on its
    // success.
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c <= width; ++c)
            QVERIFY2(sheet.Cell(int(r + 1), int(c + 1)) == rows[r].value(c),
                     qPrintable(QStringLiteral("row %1 column %2: \"%3\", expected \"%4\"")
                                    .arg(r + 1)
                                    .arg(c + 1)
                                    .arg(sheet.Cell(int(r + 1), int(c + 1)), rows[r].value(c))));
    // Nothing below the last row.
    for (qsizetype c = 0; c <= width; ++c)
        QCOMPARE(sheet.Cell(int(rows.size() + 1), int(c + 1)), QString());
}

}  // namespace

class TTestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    // Each fixture read through the file path, as the picker reads it.
    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        const QJsonObject expected = Expected();
        // The test rows come from the keys of expected.json, not from the folder, so a fixture
        // without an entry there is not tested.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
    void fixtures()
    {
        QFETCH(QString, file);
        const QJsonObject expected = Expected().value(file).toObject();
        const QString path = Fixtures + file;
        // An entry with errorLine describes a file that must be refused. The reason is filled in
        // as an empty string, so the comparison covers the message up to the file and line and
        // leaves the reason's wording free. This works because the reason comes last in the
        // message.
        if (expected.contains(QStringLiteral("errorLine"))) {
            const QString message = FailureOf([&] { OpenCsvWorkbook(path); });
            QVERIFY2(message.startsWith(DataConst::CsvCannotRead.arg(TextFile::FullPath(path))
                                            .arg(expected.value(QStringLiteral("errorLine")).toInt())
                                            .arg(QString())),
                     qPrintable(message));
            return;
        }
        QList<QStringList> rows;
        for (const QJsonValue &row : expected.value(QStringLiteral("rows")).toArray()) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray())
                cells << cell.toString();
            rows << cells;
        }
        std::unique_ptr<TWorkbookReader> book = OpenCsvWorkbook(path);
        // The single sheet is named after the file without its last suffix only: a file a.b.csv
        // would give the sheet a.b.
        QCOMPARE(book->SheetNames(), QStringList{QFileInfo(file).completeBaseName()});
        std::unique_ptr<TSheetData> sheet = book->ReadSheet(0);
        CompareCells(*sheet, rows);
    }

    // The delimiter found from the first records.
    void delimiter_data()
    {
        QTest::addColumn<QByteArray>("head");
        // Tells whether head is all of the text or a sample that may stop inside a record. In the
        // second case the last record's field count cannot be trusted.
        QTest::addColumn<bool>("complete");
        QTest::addColumn<char>("delimiter");
        QTest::newRow("commas") << QByteArray("a,b,c\r\n1,2,3\r\n") << true << ',';
        // Splitting at semicolons gives 3 fields in all four records, while commas give 1, 2, 2
        // and 1. The steady count wins.
        QTest::newRow("semicolons, decimal commas in one column")
            << QByteArray("name;score;email\nAnn;1,5;a@x\nBo;2,25;b@x\nCy;3;c@x\n") << true << ';';
        QTest::newRow("semicolons, a decimal comma in every row")
            << QByteArray("name;score;email\nAnn;1,5;a@x\nBo;2,25;b@x\n") << true << ';';
        // Delimiters inside quotes are not counted. Otherwise the comma would also give two fields
        // in every record and tie with the tab.
        QTest::newRow("tabs, commas inside quotes")
            << QByteArray("\"Lee, Ann\"\ta@x\n\"Park, Bo\"\tb@x\n\"Díaz, Cy\"\tc@x\n") << true << '\t';
        QTest::newRow("bars") << QByteArray("1|a@x|Ann, Lee\n2|b@x|Bo\n") << true << '|';
        QTest::newRow("a quoted break does not end the record") << QByteArray("a;b\n\"x\ny,z\";w\n") << true << ';';
        // When no candidate splits anything, the comma is the answer, as it is for empty input
        // below.
        QTest::newRow("one column") << QByteArray("a@x\nb@x\n") << true << ',';
        QTest::newRow("empty") << QByteArray() << true << ',';
        // Semicolons give 2 fields in each of the four records; commas give 3, 1, 2 and 1, so the
        // larger first count does not help them.
        QTest::newRow("the most consistent count wins over the larger one")
            << QByteArray("a;b,c,d\ne;f\ng;h,i\nj;k\n") << true << ';';
        // Both candidates are steady here, with 3 fields for semicolons and 2 for commas in each
        // record, so the number of fields breaks the tie.
        QTest::newRow("equal consistency: more fields wins") << QByteArray("a;b;c,d\ne;f;g,h\n") << true << ';';
        QTest::newRow("a record cut by the sample's end is left out")
            << QByteArray("a;b\nc;d\ne,f,g,h") << false << ';';
    }
    void delimiter()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, complete);
        QFETCH(char, delimiter);
        QCOMPARE(CsvDelimiterOf(std::string_view(head.constData(), head.size()), complete), delimiter);
    }

    // The workbook readers' caps, at the cap and one past it.
    void caps_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");  // "" when read
        const int columns = DataConst::SpreadsheetMaxColumns, chars = DataConst::SpreadsheetMaxCellChars;
        const QByteArray header("h,e\r\n");
        // One comma fewer than the cap makes exactly as many fields as the cap allows; the rows
        // below use one comma more.
        QTest::newRow("fields at the cap") << header + QByteArray(columns - 1, ',') + "x\r\n" << QString();
        QTest::newRow("a field past the cap")
            << header + QByteArray(columns, ',') + "x\r\n"
            << DataConst::CsvCannotRead.arg(QStringLiteral("f")).arg(2).arg(DataConst::CsvTooManyFields);
        // The column cap counts fields even when they are empty, unlike the cell cap further down,
        // which counts only those with text.
        QTest::newRow("empty fields past the cap")
            << header + QByteArray(columns, ',') + "\r\n"
            << DataConst::CsvCannotRead.arg(QStringLiteral("f")).arg(2).arg(DataConst::CsvTooManyFields);
        QTest::newRow("characters at the cap") << header + QByteArray(chars, 'x') << QString();
        // Each of these characters takes two bytes in UTF-8, so the field is twice the cap in
        // bytes and still has to be read: the cap counts characters.
        QTest::newRow("two-byte characters at the cap") << header + QString(chars, QChar(0xE9)).toUtf8() << QString();
        QTest::newRow("a character past the cap")
            << header + "\"" + QByteArray(chars + 1, 'x') + "\""
            << DataConst::CsvCannotRead.arg(QStringLiteral("f")).arg(2).arg(DataConst::CsvFieldTooLong);
        // Each of these characters takes two UTF-16 units. Half the cap plus one of them is past
        // the cap in units, yet far below it in code points, so the limit is on UTF-16 units.
        QTest::newRow("surrogate pairs past the cap")
            << header + QString::fromUcs4(U"\U0001F600").repeated(chars / 2 + 1).toUtf8()
            << DataConst::CsvCannotRead.arg(QStringLiteral("f")).arg(2).arg(DataConst::CsvFieldTooLong);
        QByteArray rows;
        for (int i = 0; i < DataConst::SpreadsheetMaxRows; ++i)
            rows += "a\n";
        // Blank lines after the last used row do not count towards the row cap.
        QTest::newRow("rows at the cap, blank lines after") << rows + "\n\n" << QString();
        // The blank line takes up row cap + 1 without being refused by itself; the text after it,
        // on line cap + 2, is what passes the cap, and that is the line named.
        QTest::newRow("a row past the cap") << rows + "\nb\n"
                                            << DataConst::CsvCannotRead.arg(QStringLiteral("f"))
                                                   .arg(DataConst::SpreadsheetMaxRows + 2)
                                                   .arg(DataConst::CsvTooManyRows);
        // Full rows of one-letter cells up to the cell cap; empty fields do not count.
        const int fullRows = int(DataConst::SpreadsheetMaxCells / columns);
        QByteArray full = QByteArray("x,").repeated(columns - 1) + "x\n";
        full = full.repeated(fullRows);
        QTest::newRow("cells at the cap, empty fields after") << full + QByteArray(columns - 1, ',') + "\n"
                                                              << QString();
        // Two empty fields come before the y, so the refusal is due to the one cell with text, on
        // the line after the full rows.
        QTest::newRow("a cell past the cap")
            << full + ",,y\n"
            << DataConst::CsvCannotRead.arg(QStringLiteral("f")).arg(fullRows + 1).arg(DataConst::CsvTooManyCells);
    }

    // The rows a sheet reports as used and its number of cells; its cells are
    // the same whatever order they are asked for in (a row is split into its
    // fields when it is asked for).
    void usedRange_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("rowsCount");
        QTest::addColumn<qint64>("cells");
        // A sheet without any cell still reports one used row, starting at row 1; the next row
        // shows that empty fields and blank lines change nothing about that.
        QTest::newRow("empty") << QByteArray() << 1 << 1 << qint64(0);
        QTest::newRow("only empty fields and blank lines") << QByteArray("\n,,\n\"\"\r\n\r\n") << 1 << 1 << qint64(0);
        // The first text stands in row 3 and the last in row 5, with a blank row 4 between them.
        // That makes a used range of 3 rows from row 3, and 3 cells: a, b and the quoted one.
        QTest::newRow("blank lines and empty fields around")
            << QByteArray("\n,\r\n,a\n\nb,,\"c\"\"\"\n,\n\n") << 3 << 3 << qint64(3);
        // Rows are records, not lines. The break inside the first quoted field adds no row, so the
        // three rows are the first record, the blank line and the last record, with 2 + 0 + 3
        // cells.
        QTest::newRow("quoted breaks, last record without a break")
            << QByteArray("\"a\r\nb\",c\n\n\"d\"e,\"\"\"\",f") << 1 << 3 << qint64(5);
    }
    void usedRange()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, firstRow);
        QFETCH(int, rowsCount);
        QFETCH(qint64, cells);
        const std::unique_ptr<TSheetData> sheet = ReadCsvBytes(bytes, QStringLiteral("f"));
        QCOMPARE(sheet->FirstRow(), firstRow);
        QCOMPARE(sheet->RowsCount(), rowsCount);
        QCOMPARE(sheet->CellCount(), cells);
        QStringList forward, backward;
        qint64 seen = 0;
        // Runs from row 0 and column 0, both below the first valid number, to one row past the
        // used range. Cell must answer these with an empty string; text there would push seen
        // above the expected count.
        for (int row = 0; row <= firstRow + rowsCount; ++row)
            for (int column = 0; column <= 4; ++column) {
                forward << sheet->Cell(row, column);
                seen += !forward.last().isEmpty();
            }
        // Walks the same cells in exactly the reverse order and prepends each one, so the finished
        // list lines up with forward and the two can be compared directly.
        for (int row = firstRow + rowsCount; row >= 0; --row)
            for (int column = 4; column >= 0; --column)
                backward.prepend(sheet->Cell(row, column));
        QCOMPARE(backward, forward);
        QCOMPARE(seen, cells);
    }
    void caps()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        std::unique_ptr<TSheetData> sheet;
        // ReadCsvBytes puts the name it is given into its messages unchanged, which is why the
        // expected refusals hold a bare "f". An empty refusal means that reading must succeed.
        QCOMPARE(FailureOf([&] { sheet = ReadCsvBytes(bytes, QStringLiteral("f")); }), refusal);
    }

    // The state of a record carries from one piece of the file to the next:
    // quoted fields with breaks and delimiters cross the pieces' ends.
    void largeFileAcrossPieces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text("\xEF\xBB\xBFName;Note;Email\r\n");
        const int rows = 120000;  // about 9 MB: the file is read in pieces of 4 MB
        // Each record spans two lines and has semicolons, doubled quotes and a break inside
        // quotes. A piece that ends anywhere in it must leave the reader knowing whether it stands
        // inside a quoted field.
        for (int i = 0; i < rows; ++i)
            text += "\"Lee; Ann " + QByteArray::number(i) + "\";\"a \"\"b\"\"\r\nc\";user" + QByteArray::number(i)
                    + "@example.com\r\n";
        QVERIFY(file.write(text) == text.size());
        // Closing writes out what QFile still buffers; the reader opens the path on its own and
        // would otherwise see a shortened file.
        file.close();
        // The workbook reader is a temporary, destroyed at the end of this statement, so the sheet
        // has to stay usable without it for all the Cell calls below.
        std::unique_ptr<TSheetData> sheet = OpenCsvWorkbook(path)->ReadSheet(0);
        QCOMPARE(sheet->RowsCount(), rows + 1);
        for (int i = 0; i < rows; ++i) {
            // Rows count from 1 and the header takes the first, so record 0 is in row 2. The
            // doubled quotes come back as single ones, and the break inside the field is kept as
            // \r\n.
            const int row = i + 2;
            if (sheet->Cell(row, 1) != QStringLiteral("Lee; Ann %1").arg(i)
                || sheet->Cell(row, 2) != QStringLiteral("a \"b\"\r\nc")
                || sheet->Cell(row, 3) != QStringLiteral("user%1@example.com").arg(i))
                QFAIL(qPrintable(QStringLiteral("row %1: %2 | %3 | %4")
                                     .arg(row)
                                     .arg(sheet->Cell(row, 1), sheet->Cell(row, 2), sheet->Cell(row, 3))));
        }
    }

    // What is not a regular CSV text is refused with the file's name.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");  // of a regular file; empty: something else
        QTest::addColumn<QString>("begins");
        // The start of the message tells the stages apart: what cannot be opened as a file, what
        // cannot be decoded as text, and what decodes but is not acceptable CSV.
        QTest::newRow("missing") << QStringLiteral("missing.csv") << QByteArray()
                                 << QStringLiteral("Cannot open file \"");
        QTest::newRow("named pipe") << QStringLiteral("pipe.csv") << QByteArray()
                                    << QStringLiteral("Cannot open file \"");
        QTest::newRow("folder") << QStringLiteral("folder.csv") << QByteArray()
                                << QStringLiteral("Cannot open file \"");
        // 0xC3 begins a two-byte sequence and 0x28 cannot continue it, so decoding fails. The
        // literal is split after the mark because a hex escape takes in every hex digit that
        // follows, and the letter a is one.
        QTest::newRow("UTF-8 mark, bad UTF-8") << QStringLiteral("bad.csv")
                                               << QByteArray("\xEF\xBB\xBF"
                                                             "a,b\n\xC3\x28,x\n")
                                               << QStringLiteral("Cannot read file \"");
        QTest::newRow("an unclosed quote at the end")
            << QStringLiteral("open.csv") << QByteArray("a,b\n1,\"2") << QStringLiteral("Cannot read CSV file \"");
        // The length 8 is given because the bytes hold zeros, at the first of which the array
        // would otherwise end. They are the little-endian mark, then a, a comma and the NUL
        // character, two bytes each.
        QTest::newRow("UTF-16 with a NUL character") << QStringLiteral("nul.csv")
                                                     << QByteArray("\xFF\xFE"
                                                                   "a\0,\0\0\0",
                                                                   8)
                                                     << QStringLiteral("Cannot read CSV file \"");
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, begins);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Empty bytes mean that no regular file is written. The name then decides between a pipe
        // and a folder, and for any other name the path stays missing.
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        } else if (name == QStringLiteral("pipe.csv")) {
            // The pipe has no writer, so a reader that opened it in the blocking way before
            // checking its type would hang here instead of refusing it.
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (name == QStringLiteral("folder.csv")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        }
        const QString message = FailureOf([&] { OpenCsvWorkbook(path); });
        QVERIFY2(message.startsWith(begins) && message.contains(TextFile::FullPath(path)), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TTestCsvReader)
#include "tst_csvreader.moc"
