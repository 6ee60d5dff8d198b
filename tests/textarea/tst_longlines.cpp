// Very long lines set aside: whatever is inserted where, the stored text
// expands to exactly the text that was meant, and no line shows much more
// than its start.

#include "textarea/uLongLines.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

using TBytes = QByteArray;

QByteArray Marker(char32_t c);

// A stored text with its long lines set aside, as a text area keeps it.
struct TDocument
{
    TLongLines Lines;
    QByteArray Stored;

    void Insert(qsizetype at, QByteArrayView text, bool mayJoin = false)
    {
        qsizetype lineStart = at;
        while (lineStart > 0 && Stored[lineStart - 1] != '\n' && Stored[lineStart - 1] != '\r')
            --lineStart;
        qsizetype lineEnd = at;
        while (lineEnd < Stored.size() && Stored[lineEnd] != '\n' && Stored[lineEnd] != '\r')
            ++lineEnd;
        const char32_t joinTo = mayJoin && at >= 4 ? Lines.MarkerAtEnd(QByteArrayView(Stored).sliced(at - 4, 4)) : 0;
        QByteArray shortened;
        const bool changed = Lines.Shorten(text, at - lineStart, lineEnd - at, joinTo, shortened);
        if (const char32_t refused = Lines.Unadmitted()) {
            // As a program change does: that tail back into its line, then again.
            GivenUp.push_back(refused);
            const qsizetype marker = Stored.indexOf(Marker(refused));
            const QByteArray tail = Lines.GiveUp(refused);
            if (marker >= 0) {
                Stored.replace(marker, 4, tail);
                if (marker < at)
                    at += tail.size() - 4;
            }
            Insert(at, text, mayJoin);
            return;
        }
        if (changed)
            Stored.insert(at, shortened);
        else
            Stored.insert(at, text.toByteArray());
    }
    std::vector<char32_t> GivenUp;

    // Markers of tails in the stored text.
    int Markers() const
    {
        int markers = 0;
        for (qsizetype i = 0; i + 4 <= Stored.size(); ++i)
            markers += quint8(Stored[i]) >= 0xF1 && Lines.MarkerAtEnd(QByteArrayView(Stored).sliced(i, 4)) != 0;
        return markers;
    }

    // The longest run of stored bytes without a break.
    qsizetype LongestShownLine() const
    {
        qsizetype longest = 0, run = 0;
        for (const char c : Stored) {
            run = c == '\n' || c == '\r' ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return longest;
    }
};

QByteArray Line(qsizetype length, char fill = 'a')
{
    return QByteArray(length, fill);
}

// A line of `characters` three-byte characters.
QByteArray WideLine(qsizetype characters)
{
    QByteArray line;
    for (qsizetype i = 0; i < characters; ++i)
        line += "\xE2\x82\xAC"; // euro sign
    return line;
}

QByteArray Marker(char32_t c)
{
    return TLongLines::Encode(c);
}

} // namespace

class TestLongLines : public QObject
{
    Q_OBJECT

private slots:
    // One insertion into a stored text: the result expands to the text, and
    // the table says how many markers it made.
    void insert_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<qsizetype>("at");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("markers");
        constexpr qsizetype shown = TLongLines::ShownBytes;
        constexpr qsizetype minTail = TLongLines::MinTailBytes;

        QTest::newRow("short lines") << QByteArray() << qsizetype(0) << QByteArray("a@b.c\nd@e.f\n") << 0;
        QTest::newRow("line of exactly the shown length") << QByteArray() << qsizetype(0) << Line(shown) << 0;
        QTest::newRow("too little over to set aside") << QByteArray() << qsizetype(0) << Line(shown + minTail - 1)
                                                      << 0;
        QTest::newRow("one long line") << QByteArray() << qsizetype(0) << Line(shown + minTail) << 1;
        QTest::newRow("a megabyte line between short ones")
            << QByteArray() << qsizetype(0) << (QByteArray("x@y.z\n") + Line(1 << 20) + "\r\nlast") << 1;
        QTest::newRow("long lines with every break")
            << QByteArray() << qsizetype(0)
            << (Line(20000) + "\r\n" + Line(20000, 'b') + "\r" + Line(20000, 'c') + "\n" + Line(20000, 'd')) << 4;
        QTest::newRow("lines of wide characters cut between characters")
            << QByteArray() << qsizetype(0) << (WideLine(5000) + "\n" + WideLine(7001)) << 2;
        QTest::newRow("joins the end of a long line")
            << Line(shown - 10) << qsizetype(shown - 10) << Line(minTail + 20) << 1;
        QTest::newRow("into the middle of a line") << (Line(100) + Line(100, 'z')) << qsizetype(100)
                                                    << Line(3 * shown, 'm') << 1;
        QTest::newRow("typed into a long line") << Line(shown) << qsizetype(shown / 2) << QByteArray("q") << 0;
        QTest::newRow("text that holds plane-16 characters of its own")
            << QByteArray("\xF4\x80\x80\x80\n") << qsizetype(5)
            << (QByteArray("\xF4\x80\x80\x81") + Line(3 * shown) + "\xF4\x80\x80\x82") << 1;
    }

    void insert()
    {
        QFETCH(QByteArray, stored);
        QFETCH(qsizetype, at);
        QFETCH(QByteArray, text);
        QFETCH(int, markers);

        TDocument document;
        document.Insert(0, stored);
        document.Insert(at, text);
        const QByteArray meant = stored.left(at) + text + stored.mid(at);
        QCOMPARE(document.Lines.Expand(document.Stored), meant);
        QCOMPARE(document.Markers(), markers);
        QVERIFY(document.LongestShownLine() <= std::max<qsizetype>(stored.size(), TLongLines::ShownBytes) + 4
                                                   + TLongLines::MinTailBytes);
        // Where a line is cut, it is cut before a character, not inside one.
        for (const QByteArray &line : document.Stored.split('\n'))
            QVERIFY2(!meant.isValidUtf8() || line.isValidUtf8(), "a line cut inside a character");
    }

    // A long line that arrives in pieces within a program change grows one
    // tail; outside one, each piece keeps a marker of its own.
    void pieces_data()
    {
        QTest::addColumn<bool>("mayJoin");
        QTest::addColumn<int>("markers");
        QTest::newRow("program change") << true << 1;
        QTest::newRow("user's edits") << false << 24;
    }

    void pieces()
    {
        QFETCH(bool, mayJoin);
        QFETCH(int, markers);
        TDocument document;
        QByteArray meant;
        for (int i = 0; i < 25; ++i) {
            const QByteArray piece = Line(5000, char('a' + i));
            document.Insert(document.Stored.size(), piece, mayJoin);
            meant += piece;
        }
        document.Insert(document.Stored.size(), "\nnext", mayJoin);
        meant += "\nnext";
        QCOMPARE(document.Lines.Expand(document.Stored), meant);
        QCOMPARE(document.Markers(), markers);
        QVERIFY(document.LongestShownLine() <= TLongLines::ShownBytes + 4 * markers);
        if (mayJoin) {
            const char32_t marker = document.Lines.MarkerAtEnd(document.Stored.first(document.Stored.indexOf('\n')));
            QVERIFY(marker != 0);
            QCOMPARE(document.Lines.TailBytes(marker), 25 * 5000 - TLongLines::ShownBytes);
            QCOMPARE(document.Lines.TailCharacters(marker), 25 * 5000 - TLongLines::ShownBytes);
        }
    }

    // Random insertions of short and long lines at random places: the stored
    // text always expands to the text meant.
    void randomInsertions()
    {
        QRandomGenerator random(17);
        TDocument document;
        QByteArray meant;
        for (int round = 0; round < 300; ++round) {
            QByteArray text;
            const int lines = random.bounded(1, 4);
            for (int i = 0; i < lines; ++i) {
                static const char *const breaks[] = {"\n", "\r\n", "\r"};
                if (i > 0)
                    text += breaks[random.bounded(3)];
                const int kind = random.bounded(11);
                // Kind 10: a short line holding characters that markers may use.
                text += kind < 6    ? Line(random.bounded(0, 40), char('a' + kind))
                        : kind < 9  ? Line(random.bounded(1, 30000), char('k' + kind))
                        : kind < 10 ? WideLine(4000)
                                    : "<" + Marker(0x100000 + random.bounded(12)) + Marker(0x100000 + random.bounded(12))
                                          + ">";
            }
            // Insert at a stored position that is not inside a character.
            qsizetype at = random.bounded(document.Stored.size() + 1);
            while (at > 0 && at < document.Stored.size() && (quint8(document.Stored[at]) & 0xC0) == 0x80)
                --at;
            const QByteArray expandedBefore = document.Lines.Expand(document.Stored.left(at));
            document.Insert(at, text, random.bounded(2));
            meant.insert(expandedBefore.size(), text);
            QCOMPARE(document.Lines.Expand(document.Stored), meant);
        }
        QVERIFY(document.Stored.size() < meant.size());
    }

    // Tails whose markers left the text are dropped; the others stay.
    void keepOnlyIn()
    {
        TDocument document;
        document.Insert(0, Line(20000) + "\n" + Line(20000, 'b') + "\n");
        QCOMPARE(document.Markers(), 2);
        const qsizetype firstBreak = document.Stored.indexOf('\n');
        const QByteArray firstLine = document.Stored.left(firstBreak);
        document.Stored.remove(0, firstBreak + 1);
        QCOMPARE(document.Lines.KeepOnlyIn(document.Stored).size(), size_t(1));
        QCOMPARE(document.Lines.Expand(document.Stored), Line(20000, 'b') + "\n");
        QCOMPARE(document.Lines.Expand(firstLine), firstLine);
        QCOMPARE(document.Lines.KeepOnlyIn(QByteArray()).size(), size_t(1));
        QVERIFY(document.Lines.IsEmpty());
    }

    // New markers differ from plane-16 characters the text already held or
    // received since the first tail.
    void markersAvoidTheTextsOwnCharacters()
    {
        TDocument document;
        const QByteArray own = Marker(0x100000) + Marker(0x100001);
        document.Insert(0, own + "\n");
        document.Insert(document.Stored.size(), Line(20000) + "\n");
        document.Insert(document.Stored.size(), Marker(0x100003) + "\n");
        document.Insert(document.Stored.size(), Line(20000, 'b') + "\n");
        const QByteArray meant = own + "\n" + Line(20000) + "\n" + Marker(0x100003) + "\n" + Line(20000, 'b') + "\n";
        QCOMPARE(document.Lines.Expand(document.Stored), meant);
        QCOMPARE(document.Lines.TailBytes(0x100000), 0);
        QCOMPARE(document.Lines.TailBytes(0x100001), 0);
        QCOMPARE(document.Lines.TailBytes(0x100003), 0);
        QVERIFY(document.Lines.TailBytes(0x100002) > 0);
        QVERIFY(document.Lines.TailBytes(0x100004) > 0);
    }

    // Text that arrives holding the very characters markers of the text use:
    // it reads back as it came, and the lines keep their tails.
    void markerCharactersFromOutside_data()
    {
        QTest::addColumn<QList<QByteArray>>("texts");  // inserted at the end, in turn
        QTest::addColumn<bool>("mayJoin");
        const QByteArray first = Marker(0x100000), second = Marker(0x100001);
        QTest::newRow("a short line with the first long line's marker")
            << QList<QByteArray>{Line(20000) + "\r\n", "x" + first + "y\r\n"} << true;
        QTest::newRow("the same, one change each")
            << QList<QByteArray>{Line(20000) + "\r\n", "x" + first + "y\r\n"} << false;
        QTest::newRow("markers in use in the start a long line shows")
            << QList<QByteArray>{Line(20000) + "\n", first + Line(20000, 'b') + first + "\n"} << true;
        QTest::newRow("in the start shown and in the rest set aside")
            << QList<QByteArray>{Line(20000) + "\n" + Line(20000, 'c') + "\n",
                                 first + second + Line(10000, 'b') + first + second + "\n"}
            << false;
        QTest::newRow("the character of a stand-in arriving in turn")
            << QList<QByteArray>{Line(20000) + "\n", first + "\n", second + "\n", Marker(0x100002) + first + "\n"}
            << true;
        QTest::newRow("into the rest of a long line being read")
            << QList<QByteArray>{Line(20000), Line(5000, 'b') + first + second, Line(20, 'c') + first + "\n" + first}
            << true;
        QTest::newRow("a stand-in's character right after a label")
            << QList<QByteArray>{Line(20000), first + "\n", Line(20000, 'd'), second + first} << false;
    }

    void markerCharactersFromOutside()
    {
        QFETCH(QList<QByteArray>, texts);
        QFETCH(bool, mayJoin);
        TDocument document;
        QByteArray meant;
        for (const QByteArray &text : texts) {
            document.Insert(document.Stored.size(), text, mayJoin);
            meant += text;
            QCOMPARE(document.Lines.Expand(document.Stored), meant);
        }
        QVERIFY(document.Markers() > 0);
        QVERIFY(document.LongestShownLine() <= TLongLines::ShownBytes + 4 * 8);
        // Each line reads back on its own as well.
        const QList<QByteArray> stored = document.Stored.split('\n'), lines = meant.split('\n');
        QCOMPARE(stored.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QCOMPARE(document.Lines.Expand(stored[i]), lines[i]);
        // Once the text is all that holds them, they are its own characters
        // again, and still no marker takes them.
        QVERIFY(document.Lines.KeepOnlyIn(document.Stored).empty());
        const QByteArray first = Marker(0x100000), second = Marker(0x100001);
        document.Insert(document.Stored.size(), Line(30000, 'z') + first + second);
        meant += Line(30000, 'z') + first + second;
        QCOMPARE(document.Lines.Expand(document.Stored), meant);
    }

    // A text that holds every marker character, the one of a label in use
    // among them: nothing is left for a stand-in, so that label's tail goes
    // back into its line, and the text reads back as it came.
    void everyMarkerCharacterInUse()
    {
        QByteArray all;
        for (char32_t c = 0x40000; c <= 0x10FFFD; ++c)
            if (TLongLines::IsMarkerCharacter(c))
                all += Marker(c) + "\n";
        TDocument document;
        const QByteArray first = Line(20000) + "\n";
        document.Insert(0, first);
        QCOMPARE(document.Markers(), 1);
        document.Insert(document.Stored.size(), all);
        QCOMPARE(document.GivenUp, std::vector<char32_t>{0x100000});
        QCOMPARE(document.Lines.Expand(document.Stored), first + all);
        // No marker is left: a long line now goes in whole.
        document.Insert(document.Stored.size(), Line(20000, 'b'));
        QCOMPARE(document.Lines.Expand(document.Stored), first + all + Line(20000, 'b'));
        QVERIFY(document.Lines.IsEmpty());
    }

    // A text that holds every character of plane 16 still leaves markers for
    // its long lines, one line at a time or all in one line.
    void textFullOfPlane16Characters_data()
    {
        QTest::addColumn<QByteArray>("separator");
        QTest::newRow("a character a line") << QByteArray("\n");
        QTest::newRow("all in one line") << QByteArray();
    }

    void textFullOfPlane16Characters()
    {
        QFETCH(QByteArray, separator);
        QByteArray all;
        for (char32_t c = 0x100000; c <= 0x10FFFD; ++c)
            all += Marker(c) + separator;
        const QByteArray longLine = "\n" + Line(600000, 'q') + "\n";
        TDocument document;
        document.Insert(0, all);
        document.Insert(document.Stored.size(), longLine);
        QCOMPARE(document.Lines.Expand(document.Stored), all + longLine);
        QVERIFY(document.LongestShownLine() <= TLongLines::ShownBytes + 4);
        QVERIFY(document.Stored.size() < all.size() + TLongLines::ShownBytes + 16);
    }
};

QTEST_APPLESS_MAIN(TestLongLines)
#include "tst_longlines.moc"
