// Every input under fixtures/fuzz-regressions/<reader>/ once made that reader
// crash, hang, leak or break a promise of its interface. Each is fed again to
// the real code here, with the checks of what the reader promises; under the
// sanitizer build these also catch a memory fault coming back.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "filters/uAddressExtract.h"
#include "filters/uAddressParser.h"
#include "filters/uPatternText.h"
#include "spreadsheet/uSheetData.h"
#include "spreadsheet/uWorkbookReader.h"
#include "support/uTestSupport.h"
#include "support/uWorkbookWalk.h"
#include "textfile/uTextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/resource.h>

namespace {

const QString Root = TestSupport::TFixtures(QStringLiteral("fuzz-regressions")).Folder();

void AddInputs(const QString &reader)
{
    QTest::addColumn<QString>("path");
    const QDir dir(Root + reader);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
    if (names.isEmpty())
        QTest::newRow("none") << QString();
}

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A workbook that is refused names its file; one that opens can be read sheet
// by sheet as the fuzz targets read it, every promise of the reader kept,
// within a few seconds.
void ReadWorkbook(const QString &path, std::unique_ptr<TWorkbookReader> (*open)(const QString &))
{
    QElapsedTimer clock;
    clock.start();
    QStringList broken;
    WorkbookWalk::OpenAndReadEverySheet(path, open, [&](bool held, const char *promise) {
        if (!held)
            broken << QString::fromLatin1(promise);
    });
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("; "))));
    // a hang check, not a speed goal
    QVERIFY2(clock.elapsed() < 60000, "reading the workbook took more than a minute");
}

}  // namespace

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void textFile_data() { AddInputs(QStringLiteral("textfile")); }
    void textFile()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no inputs");
        try {
            const QStringList lines = TextFile::DecodeLines(Bytes(path), path);
            for (const QString &line : lines)
                QVERIFY(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));
        } catch (const ESorvantaError &e) {
            QVERIFY(e.Message().contains(path));
        }
    }

    void pattern_data() { AddInputs(QStringLiteral("pattern")); }
    void pattern()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no inputs");
        // as the fuzz target reads its input: two bytes per UTF-16 code unit
        const QByteArray bytes = Bytes(path);
        QString text(bytes.size() / 2, Qt::Uninitialized);
        std::memcpy(text.data(), bytes.constData(), size_t(bytes.size() / 2) * 2);
        if (bytes.size() % 2)
            text += QChar(char16_t(uchar(bytes.back())));
        for (const QString &f : PatternText::Fragments(text))
            QVERIFY(!f.isEmpty());
        PatternText::Split(text);
    }

    // one line through the address rule and the address finder, with the
    // promises the fuzz target checks
    void address_data() { AddInputs(QStringLiteral("address")); }
    void address()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no inputs");
        const QByteArray bytes = Bytes(path);
        const std::string_view line(bytes.constData(), size_t(bytes.size()));
        const bool valid = AddressParser::IsAddress(line);
        const std::vector<AddressExtract::TFound> found = AddressExtract::Find(line);
        if (valid)
            QVERIFY(found.size() == 1 && found[0].In(line) == line);
        // a line holding a control character (NUL included) is no address
        if (valid)
            for (const QChar c : QString::fromUtf8(bytes))
                QVERIFY(c.category() != QChar::Other_Control);
        std::size_t lastEnd = 0;
        for (const AddressExtract::TFound &f : found) {
            QVERIFY(f.Offset >= lastEnd && f.Length > 0 && f.Offset + f.Length <= line.size());
            lastEnd = f.Offset + f.Length;
            QVERIFY(AddressParser::IsAddress(f.In(line)));
        }
    }

    void xlsx_data() { AddInputs(QStringLiteral("xlsx")); }
    void xlsx()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no inputs");
        ReadWorkbook(path, OpenXlsxWorkbook);
    }

    void xls_data() { AddInputs(QStringLiteral("xls")); }
    void xls()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no inputs");
        ReadWorkbook(path, OpenXlsWorkbook);
    }

    // Files whose structure would multiply a reader's work or memory, or whose
    // compound file contradicts itself. Each is refused with the program's
    // words, before anything is read many times over or set aside.
    void craftedXls_data()
    {
        using namespace DataConst;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("looping chain") << "looping-chain.xls" << WorkbookDamaged.arg(XlsChainBroken);
        QTest::newRow("shared start") << "shared-start.xls" << WorkbookDamaged.arg(XlsSharedStart);
        // 12 KB claiming seven million rows: refused before the cells library sets memory aside for them.
        QTest::newRow("claimed size") << "dimension-bomb.xls"
                                      << WorkbookDamaged.arg(XlsSheetClaimTooLarge.arg("Range3").arg(7041647).arg(1));
        // 5 KB, eight sheets each of the largest legal size: 2 GB for the cells library.
        QTest::newRow("claims summed") << "claims-summed.xls" << XlsClaimedCellsTooMany;
        QTest::newRow("sector table past the end")
            << "truncated-compound.xls" << WorkbookDamaged.arg(XlsCompoundTruncated);
        // damage to the workbook stream is not blamed on formula cells
        QTest::newRow("stream cut in a record") << "broken-stream.xls" << WorkbookDamaged.arg(XlsStreamTruncated);
        // of two streams whose names differ in case only, the one named as written is read
        QTest::newRow("stream names by case") << "other-stream.xls" << XlsClaimedCellsTooMany;
    }
    void craftedXls()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = Root + QStringLiteral("xls-crafted/") + name;
        QVERIFY(QFile::exists(path));
        try {
            OpenXlsWorkbook(path);
            QFAIL("the workbook was opened");
        } catch (const ESorvantaError &e) {
            QCOMPARE(e.Message(), DataConst::CannotOpenWorkbook.arg(path, reason));
        }
    }

    // A header that counts 1,000 mini sector table sectors at no sector, in a
    // file whose one stream is large: the empty chain decides, and the
    // workbook, which needs no mini sector table, is read.
    void miniSectorTableCountedAtNoSector()
    {
        const auto reader = OpenXlsWorkbook(Root + QStringLiteral("xls-crafted/minifat-count.xls"));
        QCOMPARE(reader->SheetNames(), QStringList{QStringLiteral("S")});
        QCOMPARE(reader->ReadSheet(0)->Cell(1, 1), QStringLiteral("1"));
    }

    // One 8,000-character date format shared by 40,000 cell formats: its kind is
    // found once, and the formula cell in it shows its date.
    void sharedNumberFormat()
    {
        const auto reader = OpenXlsWorkbook(Root + QStringLiteral("xls-crafted/shared-format.xls"));
        QCOMPARE(reader->SheetNames(), QStringList{QStringLiteral("Dates")});
        QCOMPARE(reader->ReadSheet(0)->Cell(1, 1), QStringLiteral("2023-04-05"));
    }

    // A number format that claims 65,535 two-byte characters and holds four
    // (it once made the cells library read 128 KB past its record buffer): the
    // format is read as far as its record goes, the workbook opens, and this
    // process stays as it was.
    void formatLongerThanItsRecord()
    {
        const QString path = Root + QStringLiteral("xls-crafted/format-overread.xls");
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto reader = OpenXlsWorkbook(path);
        QCOMPARE(reader->SheetNames(), QStringList{QStringLiteral("S")});
        QCOMPARE(reader->ReadSheet(0)->Cell(1, 1), QStringLiteral("1"));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024, "the program's own memory grew");
    }

    // 2,000 worksheets whose substreams never end (1.9 MB): each sheet holds
    // its own 50 cells, not those of the sheets after it, and is walked only
    // up to where the next one begins (a hang check, not a speed goal).
    void sheetsWithoutEnds()
    {
        const auto reader = OpenXlsWorkbook(Root + QStringLiteral("xls-crafted/nested-sheets.xls"));
        QCOMPARE(reader->SheetNames().size(), 2000);
        for (int i : {0, 1, 1999}) {
            const std::unique_ptr<TSheetData> sheet = reader->ReadSheet(i);
            QCOMPARE(sheet->CellCount(), 50);
            QCOMPARE(sheet->Cell(50, 1), QStringLiteral("49"));
        }
    }

    // 16,777,217 BOOLERR records for one cell (a 201 MB file, made here): they
    // are counted as the stream is walked, so the sheet is refused by the cell
    // cap before any of them is kept.
    void recordPileUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pileup.xls"));
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {Root + QStringLiteral("xls-crafted/make_crafted.py"), QStringLiteral("pileup"), path});
        if (!python.waitForStarted(10000))
            QSKIP("/usr/bin/python3 is not there");
        QVERIFY(python.waitForFinished(120000) && python.exitCode() == 0);
        const auto reader = OpenXlsWorkbook(path);
        QCOMPARE(reader->SheetNames(), QStringList{QStringLiteral("Piles")});
        try {
            reader->ReadSheet(0);
            QFAIL("the sheet was read");
        } catch (const ESorvantaError &e) {
            QCOMPARE(e.Message(),
                     DataConst::CannotReadSheet.arg(path, QStringLiteral("Piles"), DataConst::SheetTooManyCells));
        }
    }

    // .xlsx files whose XML would make the reader spend time or memory far beyond
    // their size (all under 100 KB), or that are no workbook: each is refused with
    // what is wrong, when it is opened or when its sheet is read.
    void craftedXlsx_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("atOpening");
        QTest::addColumn<QString>("reason");
        const auto deep = [](const char *part) { return DataConst::XmlTooDeep.arg(part).arg(32); };
        const auto token = [](const char *part) { return DataConst::XmlTokenTooLong.arg(part).arg(1048576); };
        const char *sheet = "xl/worksheets/sheet1.xml";
        QTest::newRow("deep workbook") << "deep-workbook.xlsx" << true << deep("xl/workbook.xml");
        QTest::newRow("deep sheet") << "deep-sheet.xlsx" << false << deep(sheet);
        QTest::newRow("15 MB comment") << "long-comment.xlsx" << false << token(sheet);
        QTest::newRow("15 MB attribute") << "long-attribute.xlsx" << false << token(sheet);
        QTest::newRow("15 MB cell value")
            << "long-value.xlsx" << false
            << DataConst::WorkbookTooLarge.arg(DataConst::CellTextTooLong.arg(1).arg(1).arg(32767));
        QTest::newRow("15 MB shared string")
            << "long-shared-string.xlsx" << false
            << DataConst::WorkbookTooLarge.arg(DataConst::SharedStringTooLong.arg(0).arg(32767));
        QTest::newRow("malformed cell reference")
            << "malformed-ref.xlsx" << false
            << "The file is damaged: cell reference \"1A\" is not a column and row such as B7.";
        QTest::newRow("row number not a number")
            << "bad-row-number.xlsx" << false << "The file is damaged: row number \"x\" is not a whole number.";
        QTest::newRow("word-processing document") << "word-document.xlsx" << true << DataConst::ZipNotAWorkbook;
        QTest::newRow("no worksheets") << "no-worksheets.xlsx" << true << DataConst::WorkbookNoSheets;
        QTest::newRow("eight sheets that are one part's packed bytes")
            << "overlapping-parts.xlsx" << true
            << DataConst::WorkbookDamaged.arg(DataConst::PartsOverlap.arg(196591).arg(99767));
        QTest::newRow("parts each just under the free start")
            << "free-start-parts.xlsx" << true
            << DataConst::WorkbookTooLarge.arg(
                   DataConst::PartPastWork.arg(QStringLiteral("xl/styles.xml")).arg(200).arg(8));
        QTest::newRow("formatted empty cells packed some 470 times")
            << "empty-cells-bomb.xlsx" << false
            << DataConst::WorkbookTooLarge.arg(DataConst::PartPastWork.arg(sheet).arg(200).arg(8));
    }
    void craftedXlsx()
    {
        QFETCH(QString, name);
        QFETCH(bool, atOpening);
        QFETCH(QString, reason);
        const QString path = Root + QStringLiteral("xlsx-crafted/") + name;
        QVERIFY(QFile::exists(path));
        QString message;
        try {
            const std::unique_ptr<TWorkbookReader> reader = OpenWorkbookFile(path);
            QVERIFY2(!atOpening, "the workbook was opened");
            QCOMPARE(reader->SheetNames(), QStringList{QStringLiteral("Crafted")});
            reader->ReadSheet(0);
            QFAIL("the sheet was read");
        } catch (const ESorvantaError &e) {
            message = e.Message();
        }
        const QString head = atOpening ? DataConst::CannotOpenWorkbook.arg(path, QString())
                                       : DataConst::CannotReadSheet.arg(path, QStringLiteral("Crafted"), QString());
        QCOMPARE(message, head + reason);
    }

    // One format code of 200,000 characters shared by 50,000 cell formats is looked
    // at once, not once for every cell format; its last letters make it a date.
    void longFormatSharedByManyCellFormats()
    {
        const std::unique_ptr<TWorkbookReader> reader =
            OpenWorkbookFile(Root + QStringLiteral("xlsx-crafted/shared-format.xlsx"));
        const std::unique_ptr<TSheetData> sheet = reader->ReadSheet(0);
        QCOMPARE(sheet->Cell(1, 1), QStringLiteral("2023-03-15"));
    }

    // Inputs of the cell text target: a double, a format id, flags and a format code.
    void cellTextInputs_data() { AddInputs(QStringLiteral("celltext")); }
    void cellTextInputs()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no inputs");
        const QByteArray bytes = Bytes(path);
        QVERIFY(bytes.size() >= 11);
        double value;
        std::memcpy(&value, bytes.constData(), 8);
        const bool date1904 = bytes[9] & 1;
        const TNumberKind kind = NumberKindOfFormat(uchar(bytes[8]), QString::fromUtf8(bytes.mid(11)));
        // as the fuzz target reads the forced kind: one of the seven, with 0 to 3 decimals
        const TNumberKind forced = WithDecimals(TNumberKind(uchar(bytes[10]) % 7), (uchar(bytes[10]) >> 4) & 3);
        for (TNumberKind k : {kind, forced}) {
            const std::string text = FormatNumber(value, k, date1904);
            const TNumberKind base = NumberKindBase(k);
            if (base == TNumberKind::General || text == FormatGeneralNumber(value))
                continue;
            if (base >= TNumberKind::ElapsedHours) {
                QVERIFY2(text.find_first_not_of("0123456789:.") == std::string::npos, text.c_str());
                continue;
            }
            // a date never shows a year past 9999: it shows the number instead
            const size_t decimals = base == TNumberKind::Date ? 0 : size_t(NumberKindDecimals(k));
            const size_t plain = text.size() - (decimals ? decimals + 1 : 0);
            QVERIFY2(plain == 8 || plain == 10 || plain == 19, text.c_str());
            QVERIFY2(base == TNumberKind::Time || text[4] == '-', text.c_str());
        }
    }

    // The calendar's last day in both date systems, and what lies past it.
    void lastCalendarDay_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        QTest::newRow("1900 last day") << 2958465.0 << false << "9999-12-31 00:00:00";
        QTest::newRow("1900 last second") << 2958465.99998 << false << "9999-12-31 23:59:58";
        QTest::newRow("1900 rounds past") << 2958465.9999999 << false << "2958465.9999999";
        QTest::newRow("1900 next day") << 2958466.0 << false << "2958466";
        QTest::newRow("1904 last day") << 2957003.5 << true << "9999-12-31 12:00:00";
        QTest::newRow("1904 next day") << 2957004.0 << true << "2957004";
        QTest::newRow("1904 far past") << 2958465.0 << true << "2958465";
        QTest::newRow("1904 first day") << 0.0 << true << "1904-01-01 00:00:00";
    }
    void lastCalendarDay()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatDateSerial(serial, TNumberKind::DateTime, date1904)), text);
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
