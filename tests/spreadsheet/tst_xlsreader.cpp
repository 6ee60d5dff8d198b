// The .xls reader's child process and the program's check of its answer: a
// child that crashes, hangs, allocates without end or writes too much is
// ended and reaped; an answer that does not hold together is refused whole.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "support/uTestSupport.h"
#include "spreadsheet/uLimitedChild.h"
#include "spreadsheet/uWorkbookReader.h"
#include "spreadsheet/uXlsAnswer.h"
#include "spreadsheet/uXlsReader.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace {

// No child of this process is left, running or as a zombie.
bool NoChildren()
{
    // With WNOHANG, waitpid returns 0 for a child still running and a positive process id for a
    // zombie, which it reaps on the spot. Both make the result false; -1 with ECHILD alone means
    // that nothing is left to wait for.
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Defaults for a child that should succeed: 256 MB of address space, 5 seconds and an answer of 1
// MB. Tests of the time or answer limits pass smaller values.
TChildLimits Limits(int wallMs = 5000, qint64 maxAnswer = 1 << 20)
{
    TChildLimits limits;
    limits.AddressSpace = qint64(256) << 20;
    limits.WallMilliseconds = wallMs;
    limits.MaxAnswerBytes = maxAnswer;
    return limits;
}

// Little-endian pieces of an answer.
QByteArray U8(int v)
{
    return QByteArray(1, char(v));
}
// Low byte first, so 257 becomes 01 01 and 256 becomes 00 01. Bits above the sixteenth are
// dropped.
QByteArray U16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}
// The low half goes first: 65537 becomes 01 00 01 00.
QByteArray U32(quint32 v)
{
    return U16(int(v & 0xFFFF)) + U16(int(v >> 16));
}
// The length counts bytes, not characters, and no terminator follows. Str("") is therefore four
// zero bytes.
QByteArray Str(const QByteArray &s)
{
    return U32(quint32(s.size())) + s;
}
// Ten bytes a cell: four for the row, two for the column and four for the index of its text, which
// counts from 0.
QByteArray Cell(quint32 row, int column, quint32 text)
{
    return U32(row) + U16(column) + U32(text);
}

// A workbook answer with texts "a" and "b" and one sheet of the given cells.
QByteArray Answer(const QByteArray &cells, quint32 count, const QByteArray &texts = Str("a") + Str("b"),
                  quint32 textCount = 2)
{
    // The order is magic, kind, text count, texts, sheet count, then for the sheet its name,
    // state, cell count and cells. Both counts come from the caller and are not worked out from
    // the data, so a row can claim more than it sends.
    return QByteArray("SVXA") + U8(0) + U32(textCount) + texts + U32(1) + Str("Sheet1") + U8(0) + U32(count) + cells;
}

using TestSupport::ErrorOf;

}  // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, that
// partner fills the table first and the slot then runs once for each row.
class TTestXlsReader : public QObject
{
    Q_OBJECT

private slots:
    // ---- the child ----

    void childAnswers()
    {
        const TChildResult r = RunLimitedChild([] { return std::string("answer"); }, Limits());
        QCOMPARE(int(r.End), int(TChildEnd::Answered));
        QCOMPARE(QByteArray::fromStdString(r.Answer), QByteArray("answer"));
        QVERIFY(NoChildren());
    }

    // 8 MB through a pipe that holds 64 KB: the parent reads while the child writes.
    void largeAnswerIsDrained()
    {
        // The cap of 16 MB is twice the answer, so the cap cannot be what ends this child.
        const TChildResult r = RunLimitedChild([] { return std::string(8 << 20, 'x'); }, Limits(5000, 16 << 20));
        QCOMPARE(int(r.End), int(TChildEnd::Answered));
        QCOMPARE(r.Answer.size(), size_t(8 << 20));
        QVERIFY(NoChildren());
    }

    // The number in "what" picks the case of the switch in childEnds, so the two must be kept in
    // step. The last row expects an answer because its child catches the failed allocation and
    // reports it.
    void childEnds_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<int>("end");
        QTest::newRow("crash") << 0 << int(TChildEnd::Crashed);
        QTest::newRow("abort") << 1 << int(TChildEnd::Crashed);
        QTest::newRow("exception") << 2 << int(TChildEnd::Crashed);
        QTest::newRow("endless loop") << 3 << int(TChildEnd::TimedOut);
        QTest::newRow("sleeps with the pipe closed") << 4 << int(TChildEnd::TimedOut);
        QTest::newRow("answer past the cap") << 5 << int(TChildEnd::AnswerTooLarge);
        QTest::newRow("allocates past its memory") << 6 << int(TChildEnd::Answered);
    }
    void childEnds()
    {
        QFETCH(int, what);
        QFETCH(int, end);
        const auto work = [what]() -> std::string {
            switch (what) {
            case 0:
                std::raise(SIGSEGV);
                break;
            case 1:
                std::abort();
            case 2:
                throw std::runtime_error("x");
            case 3:
                // The counter is volatile so that the compiler has to keep the loop. Control never
                // reaches the next case.
                for (volatile unsigned long i = 0;; i = i + 1) {
                }
            // The test counts on descriptor 3 being the child's end of the pipe. Once it is closed
            // the parent can see the end of the data while the child lives on for 30 seconds, so
            // the deadline of 1 second must still apply.
            case 4:
                ::close(3);
                ::sleep(30);
                break;
            case 5:
                // With a cap of 4096 bytes, 256 writes of 16 bytes just fit and the next one
                // passes it.
                for (;;)
                    ::write(3, "0123456789abcdef", 16);
            case 6: {
                // 1 GB in 1 MB blocks, more than the 256 MB the child may add
                std::vector<std::unique_ptr<char[]>> blocks;
                try {
                    for (int i = 0; i < 1024; ++i) {
                        // The vector holds on to each block and the memset writes to it, so no
                        // memory is given back or left untouched before the limit is met.
                        blocks.emplace_back(new char[1 << 20]);
                        std::memset(blocks.back().get(), 1, 1 << 20);
                    }
                } catch (const std::bad_alloc &) {
                    return "refused";
                }
                // Reached only if all 1024 blocks were granted. The child then still counts as
                // answered, and it is the comparison with "refused" below that fails the test.
                return "allocated";
            }
            }
            return std::string();
        };
        QElapsedTimer clock;
        clock.start();
        // The allocating child gets 20 seconds, since it fills many megabytes before it is
        // refused; the others get 1 second, which two of them must run out of.
        const TChildResult r = RunLimitedChild(work, Limits(what == 6 ? 20000 : 1000, 4096));
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's allocator ends the process when the system refuses it memory
        if (what == 6 && r.End == TChildEnd::Crashed)
            end = int(TChildEnd::Crashed);
#endif
        QCOMPARE(int(r.End), end);
        if (r.End == TChildEnd::Answered)
            QCOMPARE(QByteArray::fromStdString(r.Answer), QByteArray("refused"));
        else
            QVERIFY(r.Answer.empty());
        // a hang check, not a speed goal: the child is killed at its deadline
        QVERIFY2(clock.elapsed() < 30000, "the child was not ended");
        QVERIFY(NoChildren());
    }

    // The limits grow with the file, from a base that fits a small workbook.
    void limitsGrowWithTheFile()
    {
        const TChildLimits small = XlsChildLimits(1000);
        const TChildLimits large = XlsChildLimits(100 << 20);
        QVERIFY(small.AddressSpace >= DataConst::XlsChildMemoryBase);
        QVERIFY(large.AddressSpace > small.AddressSpace);
        QVERIFY(large.WallMilliseconds > small.WallMilliseconds);
        // The cast comes before the multiplication so that the product is worked out in 64 bits;
        // the file size alone is already 104,857,600.
        QVERIFY(large.MaxAnswerBytes >= qint64(DataConst::XlsAnswerPerFileByte) * (100 << 20));
    }

    // ---- the answer ----

    void answerRoundTrip()
    {
        // Row 2 is added before row 1 on purpose, and Finish is called before the cells go to the
        // writer. Column 256 and row 65536 are the last an .xls sheet has, and "Email" stands in
        // two cells.
        TSheetData cells;
        cells.AddText(2, 1, "b@example.com");
        cells.AddText(1, 1, "Email");
        cells.AddText(1, 256, "Email");
        cells.AddText(65536, 3, "ü");
        cells.Finish();
        TXlsAnswerWriter writer(1 << 20);
        writer.AddSheet(QStringLiteral("Adressen ü"), cells);
        // A refused sheet keeps its place in the list, so its name and its reason are both found
        // at index 1.
        writer.AddRefusedSheet(QStringLiteral("Broken"), DataConst::SheetTooManyCells);
        const TXlsBook book = DecodeXlsAnswer(writer.Finish());
        QCOMPARE(book.Names(), (QStringList{QStringLiteral("Adressen ü"), QStringLiteral("Broken")}));
        QVERIFY(book.Refusal(0).isEmpty());
        QCOMPARE(book.Refusal(1), DataConst::SheetTooManyCells);
        const auto sheet = book.Sheet(0);
        QCOMPARE(sheet->CellCount(), 4);
        QCOMPARE(sheet->Cell(1, 1), QStringLiteral("Email"));
        QCOMPARE(sheet->Cell(1, 256), QStringLiteral("Email"));
        QCOMPARE(sheet->Cell(2, 1), QStringLiteral("b@example.com"));
        QCOMPARE(sheet->Cell(65536, 3), QStringLiteral("ü"));
        QCOMPARE(sheet->FirstRow(), 1);
        // The count spans the first used row to the last, gaps included: rows 1, 2 and 65536 hold
        // cells, yet the result is 65536.
        QCOMPARE(sheet->RowsCount(), 65536);
    }

    void answerRefusal()
    {
        const QString reason = DataConst::WorkbookDamaged.arg(DataConst::XlsChainBroken);
        try {
            DecodeXlsAnswer(TXlsAnswerWriter::Refusal(reason));
            QFAIL("a refusal was taken for a workbook");
        } catch (const EWorkbookFailure &f) {
            QCOMPARE(f.Reason, reason);
        }
    }

    void answerTooLargeForTheWriter()
    {
        // Each text ends in its row number, so no two are alike and sharing cannot shrink the
        // answer. A thousand texts of over 100 bytes far exceed the cap of 10,000.
        TSheetData cells;
        for (int r = 1; r <= 1000; ++r)
            cells.AddText(r, 1, std::string(100, char('a' + r % 26)) + std::to_string(r));
        cells.Finish();
        TXlsAnswerWriter writer(10000);
        try {
            writer.AddSheet(QStringLiteral("S"), cells);
            QFAIL("the answer passed its cap");
        } catch (const EWorkbookFailure &f) {
            QCOMPARE(f.Reason, DataConst::XlsAnswerTooLarge.arg(10000));
        }
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // The sound answer that the next rows spoil in one place each. Its fifth byte is the kind,
        // which is why mid(5) keeps all that follows the kind.
        const QByteArray good = Answer(Cell(1, 1, 0) + Cell(1, 2, 1), 2);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other magic") << QByteArray("SVXB") + good.mid(4);
        QTest::newRow("unknown kind") << QByteArray("SVXA") + U8(2) + good.mid(5);
        QTest::newRow("cut short") << good.left(good.size() - 1);
        QTest::newRow("bytes after the end") << good + '\0';
        QTest::newRow("row 0") << Answer(Cell(0, 1, 0), 1);
        QTest::newRow("row past an .xls sheet") << Answer(Cell(65537, 1, 0), 1);
        QTest::newRow("column 0") << Answer(Cell(1, 0, 0), 1);
        QTest::newRow("column past an .xls sheet") << Answer(Cell(1, 257, 0), 1);
        QTest::newRow("cells out of order") << Answer(Cell(2, 1, 0) + Cell(1, 1, 1), 2);
        // Cells must rise strictly by row and then column, so a repeated position is refused even
        // though the two texts differ.
        QTest::newRow("one cell twice") << Answer(Cell(1, 1, 0) + Cell(1, 1, 1), 2);
        // The default texts have the indexes 0 and 1, so 2 is the first that does not exist.
        QTest::newRow("text that does not exist") << Answer(Cell(1, 1, 2), 1);
        QTest::newRow("more cells than sent") << Answer(Cell(1, 1, 0), 2);
        QTest::newRow("cell count past the cap") << Answer(Cell(1, 1, 0), quint32(DataConst::SpreadsheetMaxCells + 1));
        QTest::newRow("text count past what is left") << Answer(Cell(1, 1, 0), 1, Str("a"), 0xFFFFFFFF);
        QTest::newRow("empty text") << Answer(Cell(1, 1, 0), 1, Str(""), 1);
        // No cells are sent, which leaves the length of 1000 as the one fault; far fewer bytes
        // than that follow it.
        QTest::newRow("text length past the end") << Answer(QByteArray(), 0, U32(1000) + "a", 1);
        QTest::newRow("text past the cap")
            << Answer(Cell(1, 1, 0), 1, Str(QByteArray(DataConst::XlsMaxTextBytes + 1, 'a')), 1);
        // C3 opens a sequence of two bytes and the second is absent. In the next rows C0 AF spells
        // "/" in two bytes, ED A0 80 is U+D800 and F4 90 80 80 is U+110000.
        QTest::newRow("invalid UTF-8") << Answer(Cell(1, 1, 0), 1, Str("\xC3"), 1);
        QTest::newRow("overlong UTF-8") << Answer(Cell(1, 1, 0), 1, Str("\xC0\xAF"), 1);
        QTest::newRow("UTF-8 surrogate") << Answer(Cell(1, 1, 0), 1, Str("\xED\xA0\x80"), 1);
        QTest::newRow("past U+10FFFF") << Answer(Cell(1, 1, 0), 1, Str("\xF4\x90\x80\x80"), 1);
        QTest::newRow("sheet name not UTF-8")
            << QByteArray("SVXA") + U8(0) + U32(0) + U32(1) + Str("\xFF") + U8(0) + U32(0);
        QTest::newRow("sheets past the cap")
            << QByteArray("SVXA") + U8(0) + U32(0) + U32(quint32(DataConst::SpreadsheetMaxSheets + 1));
        // State 0 is followed by a cell count and cells, state 1 by a reason; 7 is neither.
        QTest::newRow("unknown sheet state") << QByteArray("SVXA") + U8(0) + U32(0) + U32(1) + Str("S") + U8(7);
        QTest::newRow("sheet refused without a reason")
            << QByteArray("SVXA") + U8(0) + U32(0) + U32(1) + Str("S") + U8(1) + Str("");
        QTest::newRow("refusal without a reason") << QByteArray("SVXA") + U8(1) + Str("");
        QTest::newRow("refusal not UTF-8") << QByteArray("SVXA") + U8(1) + Str("\xFE");
    }
    void malformedAnswers()
    {
        QFETCH(QByteArray, answer);
        // Every row expects the same message, whatever is wrong with the answer, and expects it on
        // opening, before a sheet is asked for.
        const QString message = ErrorOf([&] { OpenXlsAnswer(QStringLiteral("/data/a.xls"), answer.toStdString()); });
        QCOMPARE(message,
                 DataConst::CannotOpenWorkbook.arg(QStringLiteral("/data/a.xls"),
                                                   DataConst::WorkbookDamaged.arg(DataConst::XlsAnswerMalformed)));
    }

    // A sheet the child could not read is refused when it is read, with the
    // child's reason; the other sheets read.
    void refusedSheetOnly()
    {
        TSheetData cells;
        cells.AddText(1, 1, "x");
        cells.Finish();
        TXlsAnswerWriter writer(1 << 20);
        // The refused sheet goes first, so the good one is found at index 1 only if the refused
        // one is still counted.
        writer.AddRefusedSheet(QStringLiteral("Broken"), DataConst::SheetTooManyCells);
        writer.AddSheet(QStringLiteral("Good"), cells);
        const auto reader = OpenXlsAnswer(QStringLiteral("/data/a.xls"), writer.Finish());
        QCOMPARE(ErrorOf([&] { reader->ReadSheet(0); }),
                 DataConst::CannotReadSheet.arg(QStringLiteral("/data/a.xls"), QStringLiteral("Broken"),
                                                DataConst::SheetTooManyCells));
        QCOMPARE(reader->ReadSheet(1)->Cell(1, 1), QStringLiteral("x"));
        // With two sheets, index 2 is the first past the end. The exact wording is left open; the
        // call just has to fail with a message.
        const QString pastLast = ErrorOf([&] { reader->ReadSheet(2); });
        QVERIFY(!pastLast.isNull() && pastLast != TestSupport::NoMessage);
    }
};

// The guiless main sets up a core application, so no display is needed. The .moc include after it
// is required because a Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TTestXlsReader)
#include "tst_xlsreader.moc"
