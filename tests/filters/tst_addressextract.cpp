// Extract Emails line by line: the addresses a line holds, in order, as the
// line writes them. The rows of header lines (and of other address lists
// with "<") give what Debian's Python 3.11 finds with
// email.utils.getaddresses([line]) (strict, its default; for a line that it
// refuses, with strict=False), less what is no address by the standard's
// rule: those expectations were checked against /usr/bin/python3.

#include "filters/uAddressExtract.h"
#include "filters/uAddressParser.h"

#include <QTest>

namespace {

QByteArray Repeat(const char *piece, int times)
{
    // The piece is measured up to its first NUL and repeated whole, so a character of several
    // bytes is never split: three bytes of "a@[" times 330,000 make a line of 990,000 bytes.
    return QByteArray(piece).repeated(times);
}

// A line that may hold NUL characters: every byte of the literal.
template <std::size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

}  // namespace

// Qt Test pairs slots by name: find_data() and headerLines_data() fill a table, and find() and
// headerLines() run once for each of its rows. reuse() has no table and runs once.
class TestAddressExtract : public QObject
{
    Q_OBJECT

private slots:
    void find_data()
    {
        // The rows below must stream their values in the order and with the exact types of these
        // columns, and QFETCH in find() looks them up by these names.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArrayList>("expected");
        // The rows hold plain C strings, so a line with a NUL inside cannot stand here: it would
        // be cut at that byte. Such lines are added after the loop with Bytes().
        const struct
        {
            const char *name;
            const char *line;
            // Order and number both count, since the whole list is compared. {} means that nothing
            // may be found, which is a result in its own right and not a row left out.
            QByteArrayList expected;
        } rows[] = {
            // lines without an address
            {"empty", "", {}},
            {"text", "no address here", {}},
            {"at alone", "@", {}},
            {"at in text", "meet me @ noon", {}},
            {"no top level", "root@localhost", {}},
            {"handle", "@someone on the forum", {}},
            // a plain address and what ends or wraps it
            {"address", "john@example.com", {"john@example.com"}},
            {"case kept", "John.Doe@Example.COM", {"John.Doe@Example.COM"}},
            {"blanks around", "  john@example.com\t", {"john@example.com"}},
            {"comma after", "john@example.com,", {"john@example.com"}},
            {"semicolon after", "john@example.com;", {"john@example.com"}},
            {"full stop after", "Write to john@example.com.", {"john@example.com"}},
            {"double quotes", "\"john@example.com\"", {"john@example.com"}},
            {"single quotes", "'john@example.com'", {"john@example.com"}},
            {"parentheses", "(john@example.com)", {"john@example.com"}},
            {"square brackets", "[john@example.com]", {"john@example.com"}},
            {"braces", "{john@example.com}", {"john@example.com"}},
            {"angle brackets", "<john@example.com>", {"john@example.com"}},
            {"mailto", "mailto:a@b.example?subject=x", {"a@b.example"}},
            {"mailto in a link", "<a href=\"mailto:a@b.example\">write</a>", {"a@b.example"}},
            {"URL query", "https://example.com/?x=1&mail=a@b.example&y=2", {"a@b.example"}},
            {"equals sign in local part", "a=b@example.com", {"a=b@example.com"}},
            {"plus and hyphen", "first-last+tag@t-online.de", {"first-last+tag@t-online.de"}},
            {"UTF-8", "Mail: jos\u00e9@b\u00fccher.example!", {"jos\u00e9@b\u00fccher.example"}},
            {"typographic quotes", "\u201cjohn@example.com\u201d", {"john@example.com"}},
            {"guillemets", "\u00abjos\u00e9@example.com\u00bb", {"jos\u00e9@example.com"}},
            {"quoted local part", "write to \"john doe\"@example.com now", {"\"john doe\"@example.com"}},
            {"quoted local part with at", "\"a@b\"@example.com", {"\"a@b\"@example.com"}},
            {"quoted local part with an address", "\"a@b.example\"@example.com", {"\"a@b.example\"@example.com"}},
            {"address literal", "user@[192.0.2.1],", {"user@[192.0.2.1]"}},
            {"dots around", "...john@example.com...", {"john@example.com"}},
            {"two at", "a@b@example.com", {"b@example.com"}},
            {"hyphen after", "john@example.com-", {"john@example.com"}},
            {"invalid UTF-8 beside", "\xff john@example.com \xfe", {"john@example.com"}},
            // CSV rows
            {"CSV first", "john@example.com,John,Doe", {"john@example.com"}},
            {"CSV middle", "1,\"Doe, John\",\"john@example.com\",Berlin", {"john@example.com"}},
            {"CSV last", "Doe;John;john@example.com", {"john@example.com"}},
            {"CSV tabs", "Doe\tJohn\tjohn@example.com\t", {"john@example.com"}},
            {"CSV two", "a@example.com,b@example.org", {"a@example.com", "b@example.org"}},
            {"CSV invalid field", "x@y,john@example.com", {"john@example.com"}},
            // address lists with "<" (checked with getaddresses)
            {"display name", "Name <a@b.example>", {"a@b.example"}},
            {"quoted name and plain", "\"Name\" <a@b.example>, c@d.example", {"a@b.example", "c@d.example"}},
            {"comma in quoted name",
             "\"Doe, John\" <john@x.example>, jane@y.example",
             {"john@x.example", "jane@y.example"}},
            {"address as name", "\"john@x.example\" <jane@y.example>", {"jane@y.example"}},
            {"encoded word name", "=?utf-8?q?J=C3=B6rg?= <j@x.example>", {"j@x.example"}},
            {"route", "<@relay.example:john@x.example>", {"john@x.example"}},
            // refused by getaddresses: scanned instead
            {"semicolons", "John <john@x.example>; Jane <jane@y.example>", {"john@x.example", "jane@y.example"}},
            {"no commas", "Alice <alice@example.com> Bob <bob@example.com>", {"alice@example.com", "bob@example.com"}},
            // header lines (checked with getaddresses)
            {"To", "To: a@b.example", {"a@b.example"}},
            {"Cc two", "Cc: \"Name\" <a@b.example>, c@d.example", {"a@b.example", "c@d.example"}},
            {"From comment name", "From: john@x.example (John Doe)", {"john@x.example"}},
            {"comment before", "Cc: (a@x.example) b@y.example", {"b@y.example"}},
            {"group", "To: Friends: a@b.example, c@d.example;", {"a@b.example", "c@d.example"}},
            {"group and more", "To: Friends: a@b.example;, c@d.example", {"a@b.example", "c@d.example"}},
            {"empty group", "To: undisclosed-recipients:;", {}},
            {"encoded word", "From: =?UTF-8?B?SsO2cmc=?= <joerg@x.example>", {"joerg@x.example"}},
            {"quoted address alone", "To: \"john@x.example\"", {"john@x.example"}},
            {"quoted local", "To: \"john doe\"@x.example", {"\"john doe\"@x.example"}},
            {"blanks inside", "To: john . doe @ x.example", {"john.doe@x.example"}},
            {"quoted pair re-quoted", "To: \"a\\b\"@x.example", {"\"ab\"@x.example"}},
            // a header may quote a non-ASCII character with a backslash (RFC 6532
            // §3.2), an address may not; the reading drops the backslash
            {"quoted pair of non-ASCII in a header", "To: \"test\\\u00a9\"@iana.org", {"\"test\u00a9\"@iana.org"}},
            {"quoted pair of non-ASCII alone", "\"test\\\u00a9\"@iana.org", {}},
            {"lower-case field", "reply-to: <a@b.example>", {"a@b.example"}},
            {"literal dropped", "To: a@[192.0.2.1], b@y.example", {"b@y.example"}},
            {"not an address", "To: John Doe", {}},
            // header lines the strict reading refuses: what getaddresses(...,
            // strict=False) finds, empty members skipped (checked with
            // /usr/bin/python3); where it finds none, the scan's
            {"To trailing comma", "To: a@x.example, b@y.example,", {"a@x.example", "b@y.example"}},
            {"To empty element", "To: a@x.example, , b@y.example", {"a@x.example", "b@y.example"}},
            {"To two commas", "To: a@b.example,,c@d.example", {"a@b.example", "c@d.example"}},
            {"To comma first", "To: , a@b.example", {"a@b.example"}},
            {"To route and empty element",
             "To: Mary <@machine.tld:mary@example.net>, , jdoe@test.example",
             {"mary@example.net", "jdoe@test.example"}},
            {"Cc empty element, name, comment with comma",
             "Cc: a@b.example,, John <j@x.example>, (comment, with comma) k@y.example",
             {"a@b.example", "j@x.example", "k@y.example"}},
            {"To semicolons", "To: John <john@x.example>; Jane <jane@y.example>", {"john@x.example", "jane@y.example"}},
            {"To address before angle",
             "To: alice@example.com <bob@example.com>",
             {"alice@example.com", "bob@example.com"}},
            {"To comma in comment", "To: a@x.example (a, b)", {"a@x.example"}},
            {"To angle brackets", "To: <<<<<a@b.example", {"a@b.example"}},
            {"To member without brackets", "To: a@b.example,, x c@d.example", {"a@b.example", "c@d.example"}},
            {"To name and address without brackets",
             "To: Jane Doe jane@example.com, , bob@example.com",
             {"jane@example.com", "bob@example.com"}},
            // ... and scanned where that reading finds nothing
            {"To open parenthesis", "To: (a@x.example", {"a@x.example"}},
            {"To no comma", "To: a@b.example c@d.example", {"a@b.example", "c@d.example"}},
            {"To unclosed quote", "To: \"unclosed <a@b.example>, c@d.example", {"a@b.example", "c@d.example"}},
            {"To literal alone", "To: a@[192.0.2.1]", {"a@[192.0.2.1]"}},
            {"To address after a name", "To: John Doe john@example.com", {"john@example.com"}},
            {"To address in a comment alone", "To: (a@b.example)", {"a@b.example"}},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QByteArray(row.line) << row.expected;

        // a control character ends the address before it
        QTest::newRow("NUL after an IDN")
            << Bytes("ann@b\u00fccher.de\0garbage here") << QByteArrayList{"ann@b\u00fccher.de"};
        // The same bytes behind a field name: the header reading has to stop at the NUL just as
        // the plain scan does, and "garbage here" must neither join the domain nor spoil the
        // address.
        QTest::newRow("NUL in a header line")
            << Bytes("To: ann@b\u00fccher.de\0garbage here") << QByteArrayList{"ann@b\u00fccher.de"};
        // The NUL ends only the address, not the line: reading goes on behind it, so a reader that
        // took the line for a C string would miss the second address.
        QTest::newRow("NUL between two") << Bytes("a@b.example\0c@d.example")
                                         << QByteArrayList{"a@b.example", "c@d.example"};
        // In UTF-8 this control is the two bytes C2 85, both above the ASCII range, so a test for
        // bytes below 0x20 would let it into the international domain.
        QTest::newRow("C1 control after")
            << Bytes("a@b\u00fccher.example\u0085") << QByteArrayList{"a@b\u00fccher.example"};

        // hostile lines
        QTest::newRow("100,000 at") << Repeat("@", 100000) << QByteArrayList{};
        // The field name sends the same run through the header reading first. As that finds
        // nothing, the line is scanned too, so both ways must cope with it.
        QTest::newRow("To: 100,000 at") << "To: " + Repeat("@", 100000) << QByteArrayList{};
        // The brackets make this an address list without a field name, with one member of 100,000
        // bytes that is no address.
        QTest::newRow("<> 100,000 at") << "<" + Repeat("@", 100000) + ">" << QByteArrayList{};
        // Each "a@a" in the run looks like the start of an address but has no dot in its domain,
        // and the last "a@" has no domain at all.
        QTest::newRow("a@ 100,000 times") << Repeat("a@", 100000) << QByteArrayList{};
        // Equal addresses are not merged: 100,000 copies in the line give 100,000 entries.
        // trimmed() takes off the blank behind the last copy, so that the line ends with an
        // address.
        QTest::newRow("a@b.c 100,000 times") << Repeat("a@b.cd ", 100000).trimmed() << QByteArrayList(100000, "a@b.cd");
        // Each quote may open a quoted local part, which invites a search for its partner again
        // and again. What follows an "@" here is a quote or the end of the line, and neither
        // begins a domain.
        QTest::newRow("100,000 quotes and at") << Repeat("\"@", 100000) << QByteArrayList{};
        // A reader that called itself for each parenthesis would need 100,000 frames on the stack.
        // The address stands inside the comment, so it is the scan that yields it, as in the row
        // "To address in a comment alone".
        QTest::newRow("To: 100,000 nested comments")
            << "To: " + Repeat("(", 100000) + "a@b.example" + Repeat(")", 100000) << QByteArrayList{"a@b.example"};
        // Each "g:" looks like a group opened inside the group before it, and none is closed by a
        // semicolon. The address behind the last one must still come out, alone and without a "g:"
        // before it.
        QTest::newRow("To: 100,000 nested groups")
            << "To: " + Repeat("g:", 100000) + "a@b.example" << QByteArrayList{"a@b.example"};
        // No bracket is closed here, as in the short row "To angle brackets", but a search for ">"
        // from each "<" to the end of the line would take quadratic time.
        QTest::newRow("To: 100,000 angle brackets")
            << "To: " + Repeat("<", 100000) + "a@b.example" << QByteArrayList{"a@b.example"};
        // "@[" without its "]": each is looked at as far as a literal reaches
        QTest::newRow("a@[ 330,000 times") << Repeat("a@[", 330000) << QByteArrayList{};
        // The byte C1 never occurs in valid UTF-8, so here the openings of a literal stand beside
        // broken characters, in 770,000 bytes of line.
        QTest::newRow("\\xC1@[x.8# 110,000 times") << Repeat("\xC1@[x.8#", 110000) << QByteArrayList{};
        // Only the last "a@[" is followed directly by an IPv4 address and its bracket. The 99,999
        // openings before it must not claim that bracket for themselves.
        QTest::newRow("literal after 100,000 a@[")
            << Repeat("a@[", 100000) + "192.0.2.1]" << QByteArrayList{"a@[192.0.2.1]"};
        // Here the bracket does close, but behind 300 digits, so the line is 304 bytes long. It
        // must not be cut down to something shorter that would pass.
        QTest::newRow("literal closed past its reach") << "a@[" + Repeat("1", 300) + "]" << QByteArrayList{};
        // entries that are no addresses leave nothing behind them
        QTest::newRow("10 MB of < and an address")
            << QByteArray(10 << 20, '<') + " a@b.example" << QByteArrayList{"a@b.example"};
        // 10 << 20 is 10,485,760 brackets. Behind "To: " they meet the header reading before the
        // scan gets its turn.
        QTest::newRow("To: 10 MB of < and an address")
            << "To: " + QByteArray(10 << 20, '<') + " a@b.example" << QByteArrayList{"a@b.example"};
        // The million openings take 3,000,000 bytes, and the last of them runs into the comma with
        // an empty domain. The complete member behind that comma must still be found, and nothing
        // else.
        QTest::newRow("<a@ 1,000,000 times and an address")
            << Repeat("<a@", 1000000) + ", <c@d.example>" << QByteArrayList{"c@d.example"};
        // The line ends in ", ,", which leaves empty members, so the strict reading refuses it.
        // The lenient one must then deliver each of the 100,000 members, from about 1.5 MB of
        // text.
        QTest::newRow("To: 100,000 members and a comma too many")
            << "To: " + Repeat("<a@b.example>, ", 100000) + "," << QByteArrayList(100000, "a@b.example");
        // The last 64 letters before the "@" would make a valid address by themselves. The empty
        // list shows that a local part that is too long is dropped whole and not shortened until
        // it fits.
        QTest::newRow("10 MB local part") << Repeat("a", 10 << 20) + "@example.com" << QByteArrayList{};
        // Each label is valid and only the sum is too long. A domain cut after some of its labels
        // would pass the rule, so the empty list rules out such a cut as well.
        QTest::newRow("10 MB domain") << "a@" + Repeat("b.", 5 << 20) + "com" << QByteArrayList{};
        // The line ends in an escaped quote, the closing quote and the domain. Read from that
        // escaped quote on, it would be the valid address ""@example.com, so the search must not
        // begin anew inside a quoted part.
        QTest::newRow("10 MB of quotes") << "\"" + Repeat("\\\"", 5 << 20) + "\"@example.com" << QByteArrayList{};
        QTest::newRow("address after 10 MB")
            << Repeat("x ", 5 << 20) + "john@example.com" << QByteArrayList{"john@example.com"};
    }

    // Runs once per row. Each hit is checked against the address rule by itself before the lists
    // are compared, so a hit that is no address fails even if the row expected it.
    void find()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArrayList, expected);
        // The view takes its length from the array, which keeps NUL bytes in the text. It owns
        // nothing: line must live as long as text and the views taken from it.
        const std::string_view text(line.constData(), line.size());
        const std::vector<AddressExtract::TFound> found = AddressExtract::Find(text);
        QByteArrayList actual;
        for (const AddressExtract::TFound &f : found) {
            const std::string_view address = f.In(text);
            actual << QByteArray(address.data(), qsizetype(address.size()));
            // what is found is an address and lies within the line
            QVERIFY(AddressParser::IsAddress(address));
            QVERIFY(f.Offset + f.Length <= text.size());
            // Without a decoded text the address can only come from the line, so its stretch there
            // must not be empty. With one, the length is left unchecked here.
            if (f.Decoded.empty())
                QVERIFY(f.Length > 0);
        }
        // With more than 8 addresses and the right count, a wrong entry fails without showing the
        // lists. A wrong count goes to QCOMPARE, which reports the difference.
        if (actual.size() > 8 && actual.size() == expected.size())
            QVERIFY(actual == expected);  // spares printing a long list on success
        else
            QCOMPARE(actual, expected);
    }

    // One vector kept for every line is emptied before each line's addresses.
    void reuse()
    {
        // This uses the overload that fills the caller's vector, whereas find() takes a new vector
        // for each line.
        std::vector<AddressExtract::TFound> found;
        AddressExtract::Find("a@b.example, c@d.example", found);
        QCOMPARE(found.size(), std::size_t(2));
        // The second line holds no address on purpose: whatever the vector contained afterwards
        // could only be left over from the first call.
        AddressExtract::Find("no address", found);
        QVERIFY(found.empty());
    }

    void headerLines_data()
    {
        // The lines vary one trait at a time: the case of the name, the blank behind the colon,
        // the name itself and its place at the start of the line.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("header");
        QTest::newRow("To") << QByteArray("To: a@b.example") << true;
        // A tab counts as the blank behind the colon just as a space does.
        QTest::newRow("Reply-To any case") << QByteArray("rEPLY-tO:\t<a@b.example>") << true;
        // The end of the line takes the place of the blank, so a field with nothing in it is still
        // a header line.
        QTest::newRow("field ends") << QByteArray("Cc:") << true;
        QTest::newRow("no blank") << QByteArray("To:a@b.example") << false;
        // The word ends in "to:", but the field name must begin the line, so this is no "To"
        // field.
        QTest::newRow("mailto") << QByteArray("mailto:a@b.example") << false;
        QTest::newRow("other field") << QByteArray("Subject: a@b.example") << false;
        // One blank before the name is enough to make the line ordinary text.
        QTest::newRow("blank before") << QByteArray(" To: a@b.example") << false;
    }
    void headerLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, header);
        QCOMPARE(AddressExtract::IsHeaderLine(std::string_view(line.constData(), line.size())), header);
    }
};

// Runs the slots without creating an application object. The .moc file has to be included here
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestAddressExtract)
#include "tst_addressextract.moc"
