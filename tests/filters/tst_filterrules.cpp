// The rules of the three filters without threads: the validity rule, case
// folding of the duplicate lookup, and the pattern texts.

#include "common/uDataType.h"
#include "filters/uEmailFilterObj.h"
#include "filters/uListText.h"
#include "filters/uPatternText.h"

#include <QTest>

// Calls the rules directly, with no worker involved. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row; the other slots hold their
// cases inline. The groups follow the path of a check: is the line valid, how is the text cut into
// lines, which line is the last duplicate, and how does a typed pattern become fragments that are
// searched for.
class TestFilterRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows fit a deliberately loose rule: ASCII letters, digits, underscore and dot around
    // exactly one @, with at least one dot somewhere. A dot may not open or close the line or
    // follow the @ directly. Either side of the @ may be empty, so "name.x@" passes, while
    // "name@host" fails for want of a dot.
    void validity_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        const struct
        {
            // Read up to its terminating null by fromUtf16, so a row cannot contain a null
            // character itself.
            const char16_t *line;
            bool valid;
        } rows[] = {
            {u"user@example.com", true},
            {u"John_Smith@Example.COM", true},
            {u"123@456.78", true},
            {u"name@host_x.tld", true},
            {u"name@host", false},
            {u"name.x@host", true},
            {u"user.@example.com", true},
            {u"first..last@host..tld", true},
            {u"@host.tld", true},
            {u"name.x@", true},
            {u"a.@", true},
            {u".user@example.com", false},
            {u"user@example.com.", false},
            {u"name@.host.tld", false},
            {u"@.x", false},
            {u"name@user@example.com", false},
            {u"first-last@example.com", false},
            {u"user+tag@example.com", false},
            {u"na me@example.com", false},
            {u"user@example.com ", false},
            {u"\tuser@example.com", false},
            {u"jos\u00e9@example.com", false},
            {u"", false},
            {u"@", false},
            {u".", false},
            {u"@.", false},
            {u"a[b]@x.y", false},
            {u"a@b.c\r", false},
        };
        for (const auto &row : rows)
            QTest::newRow(QString::fromUtf16(row.line).toUtf8().constData())
                << QString::fromUtf16(row.line) << row.valid;
    }
    void validity()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmail(line), valid);
        // The same verdict on the line's UTF-8, as the worker reads it.
        const QByteArray utf8 = line.toUtf8();
        QCOMPARE(IsValidEmail(std::string_view(utf8.constData(), size_t(utf8.size()))), valid);
        // Changing the case of A to Z never changes a verdict.
        QCOMPARE(IsValidEmail(PatternText::LowerAscii(line)), valid);
    }

    // The workers' copy of the list splits it as the list does: at CR LF, a
    // lone CR and a lone LF, without the empty text line after a last break.
    void listTextLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("one line, no break") << QByteArray("a") << QStringList{"a"};
        QTest::newRow("one line and its break") << QByteArray("a\n") << QStringList{"a"};
        // A break ends a line even when that line is empty, so this text has one line while the
        // empty text has none.
        QTest::newRow("a break only") << QByteArray("\n") << QStringList{""};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{"a", "b"};
        // Only CR followed by LF counts as one break; in the reverse order the LF ends "a" and the
        // CR ends an empty line.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("mixed, empty lines")
            << QByteArray("\r\n\r\na\rb\n\nc\r") << QStringList{"", "", "a", "b", "", "c"};
        QTest::newRow("last line empty after two breaks") << QByteArray("a\n\n") << QStringList{"a", ""};
        QTest::newRow("beyond ASCII") << QByteArray("\xc3\xa9\r\n\xf0\x9d\x90\x80")
                                      << QStringList{u"\u00e9"_qs, u"\U0001D400"_qs};
    }
    // Checks the backward walk, the byte offsets and the line count against one table, and that a
    // list built from lines counts the same as one built from text.
    void listTextLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        const TListText list = TListText::FromUtf8(text);
        QCOMPARE(list.Count(), int(lines.size()));
        QStringList walked;
        // For an empty list this starts at -1, and the walk must not call back at all.
        int expectedIndex = list.Count() - 1;
        list.WalkBackward([&](int index, std::string_view line, qsizetype offset) {
            // The decrement stands in the first operand, so it happens on each call whatever the
            // other tests give. Offsets are bytes from the start of Text(), and LineEnd excludes
            // the break. A mismatch adds an extra entry, which makes the comparison after the walk
            // fail.
            if (index != expectedIndex-- || offset != line.data() - list.Text().data()
                || list.LineEnd(offset) != offset + qsizetype(line.size()))
                walked << "wrong index or offset";
            // Prepending turns the bottom-up walk back into list order.
            walked.prepend(QString::fromUtf8(line.data(), qsizetype(line.size())));
            return true;
        });
        QCOMPARE(walked, lines);
        QCOMPARE(TListText::FromLines(lines).Count(), int(lines.size()));
    }

    void foldedLookup()
    {
        THashedStringList list;
        for (const char16_t *line :
             {u"Ann@Example.com", u"bob@example.com", u"ann@example.com", u"carl@example.com", u"ANN@EXAMPLE.COM",
              u"Bob@Example.com", u"jos\u00e9@x.y", u"JOS\u00c9@X.Y", u"x ", u"x", u"", u""})
            list.Add(QString::fromUtf16(line));
        // Indices 0, 2 and 4 are the same address once folded, and the last one wins.
        QCOMPARE(list.LastIndexOfFolded(u"ann@example.com"_qs), 4);
        QCOMPARE(list.LastIndexOfFolded(u"BOB@EXAMPLE.COM"_qs), 5);
        QCOMPARE(list.LastIndexOfFolded(u"carl@example.com"_qs), 3);
        QCOMPARE(list.LastIndexOfFolded(u"jos\u00e9@x.y"_qs), 7);  // folds beyond A to Z
        QCOMPARE(list.LastIndexOfFolded(u"x"_qs), 9);              // a trailing blank counts
        QCOMPARE(list.LastIndexOfFolded(u"x "_qs), 8);
        // Empty lines are looked up like others: they stand at 10 and 11, so 11 is returned, not
        // -1.
        QCOMPARE(list.LastIndexOfFolded(u""_qs), 11);
        QCOMPARE(list.LastIndexOfFolded(u"dan@example.com"_qs), -1);
        for (int i = 0; i < list.Count(); ++i)
            QCOMPARE(list.LastIndexOfFoldedLine(i), list.LastIndexOfFolded(list.Strings(i)));
    }

    void foldingIsSimpleUpperCasing()
    {
        // One code unit to one code unit: the sharp s has no single upper form
        // and stays; dotless i folds to I like i does.
        QCOMPARE(FoldText(u"stra\u00dfe"_qs), u"STRA\u00dfE"_qs);
        QCOMPARE(FoldText(u"\u0131"_qs), u"I"_qs);
        QCOMPARE(FoldText(u"\u00e9\u00ff"_qs), u"\u00c9\u0178"_qs);
    }

    // Blanks and semicolons both separate, but only semicolons can leave empty fragments. A run of
    // blanks yields nothing by itself.
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fragments");
        const QString e;
        QTest::newRow("one") << "sales" << QStringList{"sales"};
        QTest::newRow("semicolon") << "sales;shop" << QStringList{"sales", "shop"};
        QTest::newRow("semicolon blank") << "sales; shop" << QStringList{"sales", "shop"};
        QTest::newRow("blank") << "sales shop" << QStringList{"sales", "shop"};
        QTest::newRow("comma is ordinary") << "sales ,shop" << QStringList{"sales", ",shop"};
        QTest::newRow("trailing semicolon") << "sales;" << QStringList{"sales", e};
        // The blank and the semicolon after it act as one separator, so just one empty fragment
        // follows, the one after the semicolon.
        QTest::newRow("blank semicolon") << "sales ;" << QStringList{"sales", e};
        // Unlike "sales;", the blank after the semicolon means no empty fragment is added at the
        // end.
        QTest::newRow("semicolon then blank") << "sales; " << QStringList{"sales"};
        QTest::newRow("leading semicolon") << ";sales" << QStringList{e, "sales"};
        QTest::newRow("double semicolon") << "sales;;shop" << QStringList{"sales", e, "shop"};
        QTest::newRow("semicolons around blank") << "sales; ;shop" << QStringList{"sales", e, "shop"};
        QTest::newRow("two trailing") << "sales;;" << QStringList{"sales", e, e};
        QTest::newRow("lone semicolon") << ";" << QStringList{e, e};
        // The semicolon closes one empty fragment, and the blank after it suppresses the second
        // that a lone ";" gives.
        QTest::newRow("blank semicolon blank") << " ; " << QStringList{e};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks") << " \t " << QStringList{};
        QTest::newRow("quoted") << "\"a b\";cd" << QStringList{"a b", "cd"};
        // A closing quote ends its fragment even with no separator behind it.
        QTest::newRow("quoted then run") << "\"ab\"cd;x" << QStringList{"ab", "cd", "x"};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
        QTest::newRow("empty quotes") << "\"\"" << QStringList{e};
        // A quote opens a quoted fragment only at the start of one; inside a run it is an ordinary
        // character.
        QTest::newRow("quote inside run") << "a\"b" << QStringList{"a\"b"};
        QTest::newRow("quoted semicolon") << "\"a;b\"" << QStringList{"a;b"};
        QTest::newRow("unclosed quote keeps rest") << "\"abc" << QStringList{"abc"};
        // The literal is in two pieces because a hex escape takes every hex digit that follows,
        // and "b" is one.
        QTest::newRow("control chars separate") << QString("a\x01"
                                                           "b")
                                                << QStringList{"a", "b"};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, fragments);
        QCOMPARE(PatternText::Split(text), fragments);
    }

    void fragmentsDropEmptyAndLowerAsciiOnly()
    {
        QCOMPARE(PatternText::Fragments("Sales; Shop"), (QStringList{"sales", "shop"}));
        QCOMPARE(PatternText::Fragments("sales;"), QStringList{"sales"});
        QCOMPARE(PatternText::Fragments(" ; "), QStringList{});
        QCOMPARE(PatternText::Fragments("\"\";;"), QStringList{});
        QCOMPARE(PatternText::Fragments(u"\u00c9X"_qs), QStringList{u"\u00c9x"_qs});
    }

    // Occurs is a plain substring search that does no case folding itself, so the text is lowered
    // first, just as Fragments lowers the pattern.
    void occurs()
    {
        using PatternText::Occurs;
        const auto low = [](const char *s) { return PatternText::LowerAscii(QString::fromUtf8(s)); };
        QVERIFY(Occurs("sales", low("SALES@shop.com")));
        QVERIFY(Occurs("@sales.", low("bob@sales.com")));
        QVERIFY(Occurs("@sales.", low("amy@SALES.org")));
        // The @ and the dot are part of the fragment, so it finds the domain "sales." but not the
        // mailbox name before the @.
        QVERIFY(!Occurs("@sales.", low("sales@mail.com")));
        // An empty fragment matches nothing, unlike QString::contains, which finds an empty string
        // in any text.
        QVERIFY(!Occurs("", low("x")));
        QVERIFY(!Occurs("", QString()));
        QVERIFY(!Occurs(u"\u00e9"_qs, low("\xc3\x89@x.y")));  // beyond A to Z case counts
        QVERIFY(Occurs(u"\u00e9"_qs, low("\xc3\xa9@x.y")));
    }
};

QTEST_GUILESS_MAIN(TestFilterRules)
#include "tst_filterrules.moc"
