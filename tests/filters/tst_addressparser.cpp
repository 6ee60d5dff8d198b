// The address rule of the Internet standard, line by line: the examples of
// RFC 3696 (with its errata), RFC 5321, RFC 5322 and RFC 6530/6531, each
// trait of the rule on both sides of its edge, and hostile lines, each
// with the reason expected (None for an address).

#include "filters/uAddressParser.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <idn2.h>

using AddressParser::TReason;

// Lets a QVariant, and so a column of a test table, hold a TReason. The macro specializes a
// template of Qt, so it has to stand outside the unnamed namespace below and before the first
// addColumn<TReason>().
Q_DECLARE_METATYPE(TReason)

namespace {

QByteArray Repeat(const char *piece, int times)
{
    return QByteArray(piece).repeated(times);
}

// A line that may hold NUL characters: every byte of the literal.
template <std::size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

}  // namespace

// check() pins the verdict for each line and utf8Of() the step from UTF-16 to the bytes judged.
// The domain test holds the conversion of international names against libidn2 itself, and
// reasonTexts() looks after the texts shown for the verdicts.
class TestAddressParser : public QObject
{
    Q_OBJECT

private slots:
    void check_data()
    {
        // check() fetches both columns by these names. Each row added below, in the loop or by
        // hand, must stream a QByteArray and then a TReason.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<TReason>("reason");
        using R = TReason;
        // A line may break several rules but has one reason, so the rows also pin which fault is
        // named first. A single blank is BlankAround and not NoAt, and an open quote in a line
        // without "@" is NoAt and not UnbalancedQuotes.
        const struct
        {
            const char *name;
            const char *line;
            // For IPv6 the expected reason follows from counting groups: eight without "::", and
            // at most six beside it, as RFC 5321 lets "::" stand for two groups or more. So
            // "1:2:3:4:5:6::7", with seven groups written, is refused. A trailing IPv4 address
            // takes the place of two groups.
            R reason;
        } rows[] = {
            // RFC 3696 §3 (with errata 246 and 3563 for the quoted forms)
            {"3696 plain", "Abc@example.com", R::None},
            {"3696 dotted", "Abc.123@example.com", R::None},
            {"3696 slash and equals", "user+mailbox/department=shipping@example.com", R::None},
            {"3696 every special", "!#$%&'*+-/=?^_`.{|}~@example.com", R::None},
            {"3696 customer", "customer/department=shipping@example.com", R::None},
            {"3696 dollar", "$A12345@example.com", R::None},
            {"3696 bangs", "!def!xyz%abc@example.com", R::None},
            {"3696 underscore", "_somename@example.com", R::None},
            {"3696 quoted at", "\"Abc@def\"@example.com", R::None},
            {"3696 quoted blank", "\"Fred Bloggs\"@example.com", R::None},
            {"3696 quoted pair blank", "\"Fred\\ Bloggs\"@example.com", R::None},
            {"3696 quoted backslash", "\"Joe.\\\\Blow\"@example.com", R::None},
            // RFC 5322 Appendix A
            {"5322 A.1.1", "jdoe@one.test", R::None},
            {"5322 A.1.2", "boss@nil.test", R::None},
            {"5322 A.1.3", "john.q.public@example.com", R::None},
            {"5322 A.5 comment in domain", "c@(Chris's host.)public.example", R::BadDomainLabel},
            // RFC 5321 §4.1.3 address literals, §4.5.1 postmaster
            {"5321 postmaster", "Postmaster@example.com", R::None},
            {"5321 IPv4 literal", "user@[192.0.2.1]", R::None},
            {"5321 IPv4 leading zeros", "user@[192.000.002.001]", R::None},
            {"5321 IPv6 full", "user@[IPv6:2001:0db8:85a3:0000:0000:8a2e:0370:7334]", R::None},
            {"5321 IPv6 compressed", "user@[IPv6:2001:db8::1]", R::None},
            {"5321 IPv6 all zero", "user@[IPv6:::]", R::None},
            {"5321 IPv6 tag any case", "user@[ipv6:2001:db8::1]", R::None},
            {"5321 IPv6 with IPv4", "user@[IPv6:1:2:3:4:5:6:192.0.2.1]", R::None},
            {"5321 IPv6 compressed with IPv4", "user@[IPv6:::ffff:192.0.2.1]", R::None},
            {"IPv4 value past 255", "user@[192.0.2.256]", R::BadAddressLiteral},
            {"IPv4 three parts", "user@[192.0.2]", R::BadAddressLiteral},
            {"IPv4 four digits", "user@[192.0.2.0001]", R::BadAddressLiteral},
            {"IPv6 without tag", "user@[2001:db8::1]", R::BadAddressLiteral},
            {"IPv6 two compressions", "user@[IPv6:1::2::3]", R::BadAddressLiteral},
            {"IPv6 nine groups", "user@[IPv6:1:2:3:4:5:6:7:8:9]", R::BadAddressLiteral},
            {"IPv6 seven groups uncompressed", "user@[IPv6:1:2:3:4:5:6:7]", R::BadAddressLiteral},
            {"IPv6 compression beside seven", "user@[IPv6:1:2:3:4:5:6::7]", R::BadAddressLiteral},
            {"IPv6 five hex digits", "user@[IPv6:12345::1]", R::BadAddressLiteral},
            {"IPv6 trailing colon", "user@[IPv6:1:2:3:4:5:6:7:]", R::BadAddressLiteral},
            {"IPv6 IPv4 after seven", "user@[IPv6:1:2:3:4:5:6:7:192.0.2.1]", R::BadAddressLiteral},
            {"unregistered tag", "user@[tag:content]", R::BadAddressLiteral},
            {"literal unclosed", "user@[192.0.2.1", R::BadAddressLiteral},
            {"literal empty", "user@[]", R::BadAddressLiteral},
            // RFC 6530 §1 and RFC 6531: UTF-8 local parts, IDNA domains
            {"6531 Chinese", "\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a", R::None},
            {"6531 Hindi", "\u0905\u091c\u092f@\u0921\u093e\u091f\u093e.\u092d\u093e\u0930\u0924", R::None},
            {"6531 Ukrainian",
             "\u043a\u0432\u0456\u0442\u043e\u0447\u043a\u0430@\u043f\u043e\u0448\u0442\u0430."
             "\u0443\u043a\u0440",
             R::None},
            {"6531 Greek", "\u03b8\u03c3\u03b5\u03c1@\u03b5\u03c7\u03b1\u03bc\u03c0\u03bb\u03b5.\u03c8\u03bf\u03bc",
             R::None},
            {"6531 German", "D\u00f6rte@S\u00f6rensen.example.com", R::None},
            {"UTF-8 local, ASCII domain", "jos\u00e9@example.com", R::None},
            {"UTF-8 quoted", "\"\u7528 \u6237\"@example.com", R::None},
            {"IDN capitals", "a@B\u00fccher.EXAMPLE", R::None},
            {"IDN full-width and ideographic dot", "a@\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25\u3002com", R::None},
            {"A-label", "a@xn--mller-kva.example", R::None},
            {"A-label top-level", "a@example.xn--p1ai", R::None},
            {"A-label not Punycode", "a@xn--zz.example", R::BadInternationalDomain},
            {"symbol in IDN", "a@\u2603.example", R::BadInternationalDomain},
            {"joiner in IDN", "a@a\u200db.example", R::BadInternationalDomain},
            {"underscore beside an IDN label", "a@a_b.b\u00fccher.example", R::BadDomainLabel},
            {"hyphen starts an IDN label", "a@-a.b\u00fccher.example", R::BadDomainLabel},
            {"empty IDN label", "a@b\u00fccher..example", R::BadDomainLabel},
            {"no-break space in local part", "a\u00a0b@example.com", R::BadLocalCharacter},
            {"zero-width space in local part", "a\u200bb@example.com", R::BadLocalCharacter},
            {"private use in local part", "a\ue000b@example.com", R::BadLocalCharacter},
            {"C1 control in local part", "a\u0085b@example.com", R::BadLocalCharacter},
            {"combining mark first", "\u0301a@example.com", R::BadLocalCharacter},
            {"combining mark inside", "a\u0301@example.com", R::None},
            {"line separator in quotes", "\"a\u2028b\"@example.com", R::BadQuotedCharacter},
            // the whole line
            {"empty", "", R::EmptyLine},
            {"blank before", " a@example.com", R::BlankAround},
            {"blank after", "a@example.com ", R::BlankAround},
            {"tab after", "a@example.com\t", R::BlankAround},
            {"carriage return after", "a@example.com\r", R::BlankAround},
            {"only a blank", " ", R::BlankAround},
            {"no-break space after", "a@example.com\u00a0", R::BlankAround},
            {"ideographic space before", "\u3000a@example.com", R::BlankAround},
            {"byte order mark before", "\ufeffa@example.com", R::BlankAround},
            // UTS #46 maps these to nothing: the domain is example.com
            {"zero-width space after", "a@example.com\u200b", R::None},
            {"soft hyphen in domain", "a@exa\u00admple.com", R::None},
            {"byte FF", "a\xff@example.com", R::InvalidUtf8},
            {"overlong slash", "\xc0\xaf@example.com", R::InvalidUtf8},
            {"overlong three bytes", "a\xe0\x80\xaf@example.com", R::InvalidUtf8},
            {"surrogate", "\xed\xa0\x80@example.com", R::InvalidUtf8},
            {"past U+10FFFF", "\xf4\x90\x80\x80@example.com", R::InvalidUtf8},
            {"cut character", "a@example.com\xe2\x82", R::InvalidUtf8},
            {"lone continuation", "\x80@example.com", R::InvalidUtf8},
            // "@"
            {"no at", "Abc.example.com", R::NoAt},
            {"only text", "hello world", R::NoAt},
            {"quoted without at", "\"abc\"", R::NoAt},
            {"unclosed quote without at", "\"abc", R::NoAt},
            {"three at", "A@b@c@example.com", R::MoreThanOneAt},
            {"at in domain literal", "a@[1.2.3.4@]", R::MoreThanOneAt},
            {"at after quoted", "\"a@b\"@c@example.com", R::MoreThanOneAt},
            // the local part
            {"empty local part", "@example.com", R::EmptyLocalPart},
            {"empty quoted local part", "\"\"@example.com", R::None},
            {"specials", "a(b)c@example.com", R::BadLocalCharacter},
            {"comma", "a,b@example.com", R::BadLocalCharacter},
            {"blank inside", "john doe@example.com", R::BadLocalCharacter},
            {"two quoted parts", "just\"not\"right@example.com", R::BadLocalCharacter},
            {"lone quote inside", "abc\"def@example.com", R::UnbalancedQuotes},
            {"lone quote at the end", "abc\"@example.com", R::UnbalancedQuotes},
            {"unclosed quote", "\"abc@example.com", R::UnbalancedQuotes},
            {"escaped closing quote", "\"abc\\\"@example.com", R::UnbalancedQuotes},
            {"text after quotes", "\"a\"b@example.com", R::BadLocalCharacter},
            {"blank after quotes", "\"a\" @example.com", R::BadLocalCharacter},
            {"escaped quote inside", "\"a\\\"b\"@example.com", R::None},
            // RFC 5321 §4.1.2 quoted-pairSMTP = %d92 %d32-126; RFC 6531 §3.3
            // extends qtextSMTP with UTF-8, not the quoted pair
            {"isemail quoted pair of a non-ASCII character", "\"test\\\u00a9\"@iana.org", R::BadQuotedCharacter},
            {"quoted pair of a CJK character", "\"\\\u7528\"@example.com", R::BadQuotedCharacter},
            {"non-ASCII character in quotes", "\"test\u00a9\"@iana.org", R::None},
            {"quoted pair of a blank", "\"a\\ b\"@example.com", R::None},
            {"quoted pair of a tilde", "\"a\\~\"@example.com", R::None},
            {"quoted pair of a tab", "\"a\\\tb\"@example.com", R::BadQuotedCharacter},
            {"quoted pair of DEL", "\"a\\\x7f\"@example.com", R::BadQuotedCharacter},
            {"tab in quotes", "\"a\tb\"@example.com", R::BadQuotedCharacter},
            {"DEL in quotes", "\"a\x7f\"@example.com", R::BadQuotedCharacter},
            {"quoted at and dots", "\"a..b@c\"@example.com", R::None},
            {"comment in local part", "john.smith(comment)@example.com", R::BadLocalCharacter},
            {"two dots", "john..doe@example.com", R::BadLocalDot},
            {"dot first", ".john@example.com", R::BadLocalDot},
            {"dot last", "john.@example.com", R::BadLocalDot},
            {"only a dot", ".@example.com", R::BadLocalDot},
            {"hyphen and plus", "first-last+tag@t-online.de", R::None},
            {"percent", "user%example.com@example.org", R::None},
            {"hyphen last", "user-@example.org", R::None},
            // the domain
            {"empty domain", "john@", R::EmptyDomain},
            {"one label", "john@localhost", R::NoTopLevelDomain},
            {"one IDN label", "john@b\u00fccher", R::NoTopLevelDomain},
            {"all-digit top level", "john@example.123", R::NumericTopLevelDomain},
            {"dotted quad", "john@192.0.2.1", R::NumericTopLevelDomain},
            {"digit in top level", "john@example.c0m", R::None},
            {"all-digit inner label", "john@123.example", R::None},
            {"one-letter labels", "a@b.c", R::None},
            {"capitals", "A@EXAMPLE.COM", R::None},
            {"hyphen first", "john@-example.com", R::BadDomainLabel},
            {"hyphen last in label", "john@example-.com", R::BadDomainLabel},
            {"inner hyphens", "john@a--b.t-online.de", R::None},
            {"reserved hyphens", "john@ab--cd.example", R::BadDomainLabel},
            {"underscore", "i.like.underscores@but_they_are_not_allowed_in_this_part.example", R::BadDomainLabel},
            {"blank in domain", "a@ex ample.com", R::BadDomainLabel},
            {"two dots in domain", "john@example..com", R::BadDomainLabel},
            {"dot after at", "john@.example.com", R::BadDomainLabel},
            {"trailing dot", "john@example.com.", R::BadDomainLabel},
            {"comment in domain", "john.smith@(comment)example.com", R::BadDomainLabel},
            {"slash in domain", "a@example.com/path", R::BadDomainLabel},
            {"question mark in domain", "a@example.com?subject=x", R::BadDomainLabel},
        };
        // QByteArray(row.line) stops at the first NUL, which is why the lines with NUL follow
        // below, made by Bytes().
        for (const auto &row : rows)
            QTest::newRow(row.name) << QByteArray(row.line) << row.reason;

        // control characters, NUL among them, wherever they stand: the IDNA
        // library reads a name up to its first NUL, so none may reach it
        QTest::newRow("NUL in an IDN, from a workbook cell")
            << Bytes("ann@b\u00fccher.de\0garbage here") << R::BadDomainCharacter;
        // The NUL is the very last byte and still counts: the length decides where the line ends,
        // not the first NUL.
        QTest::newRow("NUL after an IDN") << Bytes("ann@b\u00fccher.de\0") << R::BadDomainCharacter;
        // A reader of C strings would see nothing behind the "@" here. The reason must name the
        // character and not an empty domain.
        QTest::newRow("NUL before an IDN") << Bytes("ann@\0b\u00fccher.de") << R::BadDomainCharacter;
        // The domain needs no conversion to ASCII, so the check for control characters must not
        // depend on that step.
        QTest::newRow("NUL in an ASCII domain") << Bytes("ann@example.com\0x") << R::BadDomainCharacter;
        QTest::newRow("NUL in an A-label domain") << Bytes("ann@xn--bcher-kva.de\0x") << R::BadDomainCharacter;
        // Other malformed literals give BadAddressLiteral. A control character is named ahead of
        // that, also between the brackets.
        QTest::newRow("NUL in a literal") << Bytes("ann@[192.0.2.1\0]") << R::BadDomainCharacter;
        // The fault lies before the "@", so it is reported as one of the local part although the
        // domain is international.
        QTest::newRow("NUL in the local part") << Bytes("an\0n@b\u00fccher.de") << R::BadLocalCharacter;
        // Inside quotes the same byte has a reason of its own, since the set of characters allowed
        // there is a different one.
        QTest::newRow("NUL in quotes") << Bytes("\"an\0n\"@b\u00fccher.de") << R::BadQuotedCharacter;
        QTest::newRow("escape in an IDN") << Bytes("ann@b\u00fccher\x1b.de") << R::BadDomainCharacter;
        // DEL is 0x7F, above the printable ASCII characters, so a test for values below 0x20 alone
        // would miss it.
        QTest::newRow("DEL in an IDN") << Bytes("ann@b\u00fccher.de\x7f") << R::BadDomainCharacter;
        QTest::newRow("C1 control in an IDN") << Bytes("ann@b\u00fccher\u0085.de") << R::BadDomainCharacter;
        // U+009F is the last of the C1 controls. In UTF-8 it is two bytes, so this domain is not
        // plain ASCII although its other characters are.
        QTest::newRow("C1 control in an ASCII domain") << Bytes("ann@example\u009f.com") << R::BadDomainCharacter;
        // U+00A0 follows directly on the last C1 control. It passes the check for control
        // characters and is refused only as an international name, which is why the reason differs
        // from the rows above.
        QTest::newRow("no-break space is no control")
            << Bytes("ann@b\u00fccher\u00a0x.de") << R::BadInternationalDomain;

        // the lengths
        const QByteArray label63 = Repeat("a", 63);
        // The limit is 64 octets, and this row and the next stand on either side of it.
        QTest::newRow("local part 64") << Repeat("a", 64) + "@example.com" << R::None;
        QTest::newRow("local part 65") << Repeat("a", 65) + "@example.com" << R::LocalPartTooLong;
        QTest::newRow("3696 local part 65")
            << QByteArray("1234567890123456789012345678901234567890123456789012345678901234+x@example.com")
            << R::LocalPartTooLong;
        // The quotes count as part of the local part: 63 letters and two quotes make 65.
        QTest::newRow("quoted local part 65") << "\"" + Repeat("a", 63) + "\"@example.com" << R::LocalPartTooLong;
        // Octets count and not characters: 33 letters of two bytes each are 66, past the limit of
        // 64.
        QTest::newRow("UTF-8 local part 66 octets") << Repeat("\u00e9", 33) + "@example.com" << R::LocalPartTooLong;
        // 63 octets is the longest label allowed. One letter more, in the next row, is a fault of
        // the label, as the domain as a whole is still short.
        QTest::newRow("label 63") << "a@" + label63 + ".example" << R::None;
        QTest::newRow("label 64") << "a@" + label63 + "a.example" << R::BadDomainLabel;
        // 4 x 63 + 3 dots = 255 octets of domain, the whole address then 257
        const QByteArray domain255 = label63 + "." + label63 + "." + label63 + "." + label63;
        // The domain is exactly at its own limit, so the reason must be the whole address: 1 + 1 +
        // 255 = 257 octets, where 254 are allowed.
        QTest::newRow("domain 255") << "a@" + domain255 << R::AddressTooLong;
        // The two octets of ".b" bring the domain to 257. Domain and address are now both too
        // long, and the domain is the one named.
        QTest::newRow("domain 257") << "a@" + domain255 + ".b" << R::DomainTooLong;
        // Three labels of 63, three dots and a last label of 60 make 189 + 3 + 60 = 252 octets.
        // With "a@" that is the limit of 254, and with "ab@" it is 255.
        const QByteArray domain252 = label63 + "." + label63 + "." + label63 + "." + Repeat("a", 60);
        QTest::newRow("address 254") << "a@" + domain252 << R::None;
        QTest::newRow("address 255") << "ab@" + domain252 << R::AddressTooLong;
        // the domain's ASCII form counts when the local part is ASCII
        QTest::newRow("address 254 with IDN longer in ASCII")
            << "a@" + label63 + "." + label63 + "." + label63 + "." + Repeat("a", 50) + "\u00fc.de"
            << R::AddressTooLong;
        // 130 letters of two bytes make 260 octets before ".de", so the domain is already too long
        // as written. That reason comes ahead of the one for its oversized label.
        QTest::newRow("IDN longer than 255 octets") << "a@" + Repeat("\u00fc", 130) + ".de" << R::DomainTooLong;
        // The label has only 62 characters, but its ASCII form needs "xn--" and at least one digit
        // for each letter, 66 octets or more, which is past 63.
        QTest::newRow("IDN label over 63 in ASCII") << "a@" + Repeat("\u00fc", 62) + ".de" << R::BadDomainLabel;

        // hostile lines: each is answered in time linear in its length
        QTest::newRow("100,000 at") << Repeat("@", 100000) << R::MoreThanOneAt;
        // The first two quotes form an empty quoted part, and the third is then text behind the
        // closing quote. The reason is therefore the character and not an unbalanced quote.
        QTest::newRow("100,000 quotes") << Repeat("\"", 100000) + "@example.com" << R::BadLocalCharacter;
        // Each quote behind the first is escaped, so the quoted part never closes, however far the
        // reader goes.
        QTest::newRow("100,000 escaped quotes")
            << "\"" + Repeat("\\\"", 100000) + "@example.com" << R::UnbalancedQuotes;
        // The local part is also far longer than 64 octets. A misplaced dot is named ahead of the
        // length.
        QTest::newRow("100,000 dots") << "a" + Repeat(".", 100000) + "@example.com" << R::BadLocalDot;
        // 50 << 20 is 52,428,800 letters. With nothing else wrong in the local part, its length
        // becomes the reason.
        QTest::newRow("50 MB local part") << Repeat("a", 50 << 20) + "@example.com" << R::LocalPartTooLong;
        QTest::newRow("50 MB of labels") << "a@" + Repeat("b.", 25 << 20) + "com" << R::DomainTooLong;
        QTest::newRow("50 MB without at") << Repeat("x", 50 << 20) << R::NoAt;
        // Each of the 524,288 labels is a letter of two bytes and a dot, about 1.5 MB together.
        // The length alone settles the verdict, so converting the labels would be wasted work.
        QTest::newRow("1 MB of IDN labels") << "a@" + Repeat("\u00fc.", 1 << 19) + "de" << R::DomainTooLong;
        // The domain is longer than 255 octets here as well, but between brackets the reason stays
        // that of the literal.
        QTest::newRow("1 MB literal") << "a@[" + Repeat("1:", 1 << 19) + "]" << R::BadAddressLiteral;
        // The last byte, C3, announces a second one that does not come. The encoding of the whole
        // line is judged before its parts, or the reason would be the local part of 1 MB.
        QTest::newRow("invalid UTF-8 at the end of 1 MB")
            << Repeat("\u00e9", 1 << 19) + "@example.com\xc3" << R::InvalidUtf8;
    }

    void check()
    {
        QFETCH(QByteArray, line);
        QFETCH(TReason, reason);
        // The view is built with the length of the array, so a NUL in the line reaches Check() as
        // an ordinary byte.
        const TReason actual = AddressParser::Check(std::string_view(line.constData(), line.size()));
        // The texts are compared first so that a failure shows two readable reasons. The values
        // are compared after that because they are the actual verdict, and two reasons might share
        // a text.
        QCOMPARE(AddressParser::ReasonText(actual), AddressParser::ReasonText(reason));
        QCOMPARE(actual, reason);
    }

    // A line of the list (UTF-16) as the rule reads it; one buffer serves
    // every line, a longer line before a shorter one included.
    void utf8Of_data()
    {
        // The lines are QStrings here, since the step under test begins with UTF-16. The reason is
        // what Check() must say about the converted bytes.
        QTest::addColumn<QString>("line");
        QTest::addColumn<TReason>("reason");
        QTest::newRow("ASCII") << QStringLiteral("john@example.com") << TReason::None;
        // The accented letter takes two bytes in UTF-8, and each of the two Chinese characters
        // three.
        QTest::newRow("two and three bytes") << QStringLiteral(u"jos\u00e9@\u4f8b\u5b50.example") << TReason::None;
        // U+1F600 is two units in UTF-16 and one character of four bytes in UTF-8. Converting the
        // two units one by one would give invalid UTF-8 instead.
        QTest::newRow("surrogate pair") << QStringLiteral(u"\U0001F600x@example.com") << TReason::None;
        QTest::newRow("lone high surrogate")
            << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("@example.com") << TReason::InvalidUtf8;
        QTest::newRow("lone low surrogate")
            << QString(QChar(0xDC00)) + QStringLiteral("a@example.com") << TReason::InvalidUtf8;
        // Nothing follows this high surrogate, so the conversion must not look for its partner
        // past the end of the line.
        QTest::newRow("high surrogate last") << QStringLiteral("a@example.com") + QChar(0xD83D) << TReason::InvalidUtf8;
        // A default QString is null. It has to come out as a line of no bytes, not as a fault of
        // the encoding.
        QTest::newRow("empty") << QString() << TReason::EmptyLine;
    }
    void utf8Of()
    {
        QFETCH(QString, line);
        QFETCH(TReason, reason);
        // The 300 letters stand for what a longer line left behind. If the result kept the old
        // length or old bytes, the comparison below would show an "x" that is not in the line.
        std::string buffer(300, 'x');
        // The view may point into buffer, so it must be used before the buffer is filled again or
        // goes away.
        const std::string_view bytes = AddressParser::Utf8Of(line, buffer);
        // toUtf8() puts a replacement character in the place of a lone surrogate, so it is no
        // model for the malformed lines. For those only the verdict counts.
        if (reason != TReason::InvalidUtf8)
            QCOMPARE(QByteArray(bytes.data(), qsizetype(bytes.size())), line.toUtf8());
        // For a lone surrogate this demands that the conversion passes the fault on: with a
        // replacement character written instead, Check() would see valid UTF-8.
        QCOMPARE(AddressParser::Check(bytes), reason);
    }

    // International domains are converted label by label, the labels of
    // plain letters without the IDNA library: the verdict and the ASCII form
    // are the library's own for the whole domain, for every plain letter and
    // for domains that mix them with letters the library maps, refuses or
    // checks in context (capitals, full-width forms, marks, joiners,
    // right-to-left letters, ideographic full stops, soft hyphens, A-labels).
    void internationalDomainsAsTheLibrarySeesThem()
    {
        // The reference: converts the whole domain with libidn2 in one call. It returns whether
        // that succeeded and leaves ascii empty if not.
        const auto library = [](const QByteArray &domain, QByteArray &ascii) {
            uint8_t *out = nullptr;
            // The library reads up to the NUL that QByteArray keeps behind its data. NFC input
            // lets it normalize the name first, and nontransitional processing keeps letters such
            // as U+00DF as they are instead of turning them into "ss".
            const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t *>(domain.constData()), &out,
                                          IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
            ascii = rc == IDN2_OK ? QByteArray(reinterpret_cast<const char *>(out)) : QByteArray();
            // The library allocated the text, so the library must free it, and only after the line
            // above has copied it. On failure out may still be null, which is harmless here.
            idn2_free(out);
            return rc == IDN2_OK;
        };
        int compared = 0, converted = 0;
        // Returns an empty string if both sides agree, else a description for the failure message.
        // Agreement includes a refusal by both.
        const auto compare = [&](const QByteArray &domain) {
            QByteArray theirs;
            const bool ok = library(domain, theirs);
            std::string ours;
            const TReason reason =
                AddressParser::DomainToAscii(std::string_view(domain.constData(), domain.size()), ours);
            ++compared;
            converted += ok;
            // Both must accept or both refuse. The ASCII forms are compared only when the library
            // converted the name, since a refused name has none to compare.
            if ((reason == TReason::None) == ok && (!ok || theirs == QByteArray::fromStdString(ours)))
                return QString();
            return QStringLiteral("%1: library %2 \"%3\", rule %4 \"%5\"")
                .arg(QString::fromUtf8(domain), ok ? u"converts to"_qs : u"refuses"_qs, QString::fromLatin1(theirs),
                     AddressParser::ReasonText(reason), QString::fromStdString(ours));
        };
        // Both ends of each range belong to it, 32,567 code points in all. The two largest are the
        // CJK ideographs with 20,976 and the Hangul syllables with 11,172.
        const std::pair<char32_t, char32_t> plain[] = {{0xDF, 0xFF},     {0x100, 0x17E},   {0x3AC, 0x3CE},
                                                       {0x430, 0x45F},   {0x3041, 0x3096}, {0x30A1, 0x30FA},
                                                       {0x4E00, 0x9FEF}, {0xAC00, 0xD7A3}};
        for (const auto &[first, last] : plain)
            for (char32_t c = first; c <= last; ++c) {
                const QByteArray letter = QString::fromUcs4(&c, 1).toUtf8();
                const QString fault = compare("x" + letter + "9." + letter + "-" + letter + ".example");
                // The first disagreement ends the whole test, with the domain and both results in
                // the message.
                QVERIFY2(fault.isEmpty(), qPrintable(fault));
            }
        // Guards against agreement by mere refusal: if the library turned down nearly everything,
        // compare() would still be content. The small ranges hold just 419 letters, so passing
        // 30,000 takes most of both large ones.
        QVERIFY(converted > 30000);

        // The order matters: the first 27 entries are the letters that the even rounds draw from,
        // 19 in the first group and 8 in the second. An entry added to or taken from these groups
        // must change the 27 below too. The hyphen stands twice, which doubles its chance.
        const char32_t pool[] = {'a', 'z', 'Q', '0', '7', '-', '-', 0xE9, 0xDF, 0x142, 0x131, 0x3C2, 0x3B1, 0x43F,
                                 0x451, 0x3042, 0x30C6, 0x4F8B, 0xD55C,
                                 // mapped by the library
                                 0xC9, 0x141, 0x391, 0x41F, 0xFF21, 0xFF10, 0x17F, 0xAA,
                                 // mapped, refused or checked in context by the library
                                 0x130, 0x301, 0x200D, 0x200C, 0xB7, 0x30FB, 0x5D0, 0x627, 0x661, 0xAD, 0x3002, 0x2488,
                                 0x1100, 0x1161, 0x3131, 0x149, 0x140, 0x2603, '_', '@', ' '};
        // The fixed seed gives the same domains on every run, so a failure can be repeated. Adding
        // or reordering a draw in the loop changes the domains that follow.
        QRandomGenerator random(20240615);
        for (int i = 0; i < 30000; ++i) {
            QString domain;
            // bounded(5) gives 0 to 4, so there are one to five labels before ".example".
            const int labels = 1 + random.bounded(5);
            for (int l = 0; l < labels; ++l) {
                if (l > 0)
                    domain += u'.';
                // About one label in twelve claims to be an A-label. What follows the prefix is
                // random, so both sides must agree on broken Punycode too.
                if (random.bounded(12) == 0)
                    domain += u"xn--"_qs;
                // One label in four may have up to 40 characters and the others up to 8, so that
                // longer labels and their longer ASCII forms occur as well as short ones.
                const int length = 1 + random.bounded(random.bounded(4) == 0 ? 40 : 8);
                // every other domain of the letters the library converts (plain, capitals, full-width)
                const int kinds = i % 2 ? int(std::size(pool)) : 27;
                for (int k = 0; k < length; ++k) {
                    // bounded() leaves out its upper end: 27 gives the indexes 0 to 26, the end of
                    // the second group.
                    const char32_t c = pool[random.bounded(kinds)];
                    domain += QString::fromUcs4(&c, 1);
                }
            }
            domain += u".example"_qs;
            const QByteArray bytes = domain.toUtf8();
            // Check() above refuses an international domain of more than 255 octets as written,
            // while characters of three bytes can have a shorter ASCII form. Such domains are left
            // out because length is not what is compared here.
            if (bytes.size() > 255)
                continue;
            const QString fault = compare(bytes);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // converted counts what the library accepted. As any disagreement has ended the test
        // before this point, the rule accepted the same domains.
        qInfo("%d domains compared, %d converted by both", compared, converted);
    }

    // Every reason a line can have is shown with a text of its own.
    void reasonTexts()
    {
        // None is not a fault and has no text. The loop can therefore begin at 1 and reach each
        // value below ReasonCount by a cast.
        QVERIFY(AddressParser::ReasonText(TReason::None).isEmpty());
        QSet<QString> texts;
        for (int r = 1; r < AddressParser::ReasonCount; ++r) {
            const QString text = AddressParser::ReasonText(TReason(r));
            QVERIFY2(!text.isEmpty(), qPrintable(QString::number(r)));
            texts.insert(text);
        }
        // A set keeps equal texts once, so two reasons with the same wording would leave it
        // smaller than the number of reasons without None.
        QCOMPARE(texts.size(), AddressParser::ReasonCount - 1);
    }
};

// The tests need no event loop or application object, so this main creates none. The .moc file
// follows because the class with Q_OBJECT is defined in this source.
QTEST_APPLESS_MAIN(TestAddressParser)
#include "tst_addressparser.moc"
