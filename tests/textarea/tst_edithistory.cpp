// The undo history over a plain byte text: random rounds of pieces, the
// user's typing, and the limits of what it holds.

#include "textarea/uEditHistory.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// A text that the history changes, with the same rules as the text area.
struct TText
{
    QByteArray Bytes;
    TEditHistory History;

    TEditHistory::TDocument Document()
    {
        return {[this](qint64 position, qint64 length) { return QByteArrayView(Bytes).sliced(position, length); },
                [this](qint64 position, qint64 length, QByteArrayView with) {
                    Bytes.replace(position, length, with.toByteArray());
                }};
    }
    // One round: the pieces, in ascending positions, noted and then made.
    void Round(std::vector<std::tuple<qint64, qint64, QByteArray>> pieces, bool user = false)
    {
        if (pieces.size() == 1) {
            const auto &[at, length, with] = pieces[0];
            History.NoteEdit(at, QByteArrayView(Bytes).sliced(at, length), with.size(), user);
        } else {
            History.BeginRound();
            for (const auto &[at, length, with] : pieces)
                History.AddPiece(at, QByteArrayView(Bytes).sliced(at, length), with.size());
            History.EndRound();
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
            Bytes.replace(std::get<0>(*piece), std::get<1>(*piece), std::get<2>(*piece));
    }
    void Commit(qint64 budget = qint64(1) << 40) { History.Commit(Document(), budget); }
    void Type(qint64 at, const QByteArray &text)
    {
        Round({{at, 0, text}}, true);
        Commit();
    }
    void Erase(qint64 at, qint64 length)
    {
        Round({{at, length, {}}}, true);
        Commit();
    }
};

QByteArray RandomBytes(QRandomGenerator &random, int size)
{
    static const char alphabet[] = "ab\n\r\xc3\xa9x@.";
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += alphabet[random.bounded(int(sizeof alphabet - 1))];
    return bytes;
}

}  // namespace

class TestEditHistory : public QObject
{
    Q_OBJECT

private slots:
    // Steps of several rounds of random pieces come back state by state.
    void randomStepsUndoneAndRedone_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("maxPieces");
        for (int seed = 1; seed <= 6; ++seed)
            QTest::addRow("seed %d, one piece a round", seed) << seed << 1;
        for (int seed = 1; seed <= 6; ++seed)
            QTest::addRow("seed %d, many pieces a round", seed) << seed << 40;
    }
    void randomStepsUndoneAndRedone()
    {
        QFETCH(int, seed);
        QFETCH(int, maxPieces);
        QRandomGenerator random(seed);
        TText text;
        text.Bytes = RandomBytes(random, 2000);
        QList<QByteArray> states{text.Bytes};
        for (int step = 0; step < 30; ++step) {
            for (int round = random.bounded(1, 4); round > 0; --round) {
                std::vector<std::tuple<qint64, qint64, QByteArray>> pieces;
                qint64 at = 0;
                for (int n = random.bounded(1, maxPieces + 1); n > 0 && at <= text.Bytes.size(); --n) {
                    at += random.bounded(0, 200);
                    if (at > text.Bytes.size())
                        break;
                    const qint64 length = std::min<qint64>(random.bounded(0, 30), text.Bytes.size() - at);
                    pieces.emplace_back(at, length, RandomBytes(random, random.bounded(1, 30)));
                    at += length;
                }
                if (!pieces.empty())
                    text.Round(std::move(pieces));
            }
            text.Commit();
            states.append(text.Bytes);
        }
        for (qsizetype i = states.size() - 1; i > 0; --i) {
            QCOMPARE(text.Bytes, states[i]);
            QVERIFY(text.History.CanUndo());
            text.History.Undo(text.Document());
        }
        QCOMPARE(text.Bytes, states[0]);
        QVERIFY(!text.History.CanUndo());
        for (qsizetype i = 1; i < states.size(); ++i) {
            text.History.Redo(text.Document());
            QCOMPARE(text.Bytes, states[i]);
        }
        QVERIFY(!text.History.CanRedo());
    }

    // Typing and erasing at one place are one step; a break, a jump or
    // an undo starts the next.
    void typingJoins_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("steps");
        // t: type "x" at the end; b: Backspace at the end; d: Delete at 0;
        // n: type a break at the end; j: type "y" at 0.
        QTest::newRow("letters") << "ttt" << 1;
        QTest::newRow("backspaces") << "bbb" << 1;
        QTest::newRow("deletes") << "ddd" << 1;
        QTest::newRow("letters, then backspaces") << "ttbb" << 2;
        QTest::newRow("a break ends the word") << "ttntt" << 3;
        QTest::newRow("a jump elsewhere") << "ttjt" << 3;
    }
    void typingJoins()
    {
        QFETCH(QString, script);
        QFETCH(int, steps);
        TText text;
        text.Bytes = "hello world";
        const QByteArray start = text.Bytes;
        for (const QChar c : script) {
            switch (c.unicode()) {
            case 't':
                text.Type(text.Bytes.size(), "x");
                break;
            case 'b':
                text.Erase(text.Bytes.size() - 1, 1);
                break;
            case 'd':
                text.Erase(0, 1);
                break;
            case 'n':
                text.Type(text.Bytes.size(), "\n");
                break;
            case 'j':
                text.Type(0, "y");
                break;
            }
        }
        QCOMPARE(text.History.Steps(), steps);
        while (text.History.CanUndo())
            text.History.Undo(text.Document());
        QCOMPARE(text.Bytes, start);
    }

    // A program change between two letters keeps them apart.
    void programChangeEndsTyping()
    {
        TText text;
        text.Type(0, "a");
        text.Round({{1, 0, "\nb"}});
        text.Commit();
        text.Type(3, "c");
        QCOMPARE(text.History.Steps(), 3);
    }

    // At most MaxSteps steps; past the budget the oldest go, whole, and the
    // newest stays whatever its size.
    void limits()
    {
        TText text;
        for (int i = 0; i < TEditHistory::MaxSteps + 20; ++i) {
            text.Round({{text.Bytes.size(), 0, "line\n"}});
            text.Commit();
        }
        QCOMPARE(text.History.Steps(), TEditHistory::MaxSteps);
        while (text.History.CanUndo())
            text.History.Undo(text.Document());
        QCOMPARE(text.Bytes.size(), 20 * 5);

        TText big;
        big.Bytes = QByteArray(100000, 'a');
        big.Round({{0, 50000, {}}});
        big.Commit(1000);
        big.Round({{0, 40000, {}}});
        big.Commit(1000);
        QCOMPARE(big.History.Steps(), 1);
        big.History.Undo(big.Document());
        QCOMPARE(big.Bytes.size(), 50000);
        QVERIFY(!big.History.CanUndo());
    }

    // Only what is out of the text is held: an insertion nothing, until it
    // is undone.
    void holdsWhatIsOutOfTheText()
    {
        TText text;
        text.Round({{0, 0, QByteArray(100000, 'i')}});
        text.Commit();
        QVERIFY(text.History.Bytes() < 1000);
        text.History.Undo(text.Document());
        QVERIFY(text.History.Bytes() > 100000);
        text.History.Redo(text.Document());
        QVERIFY(text.History.Bytes() < 1000);
    }
};

QTEST_GUILESS_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
