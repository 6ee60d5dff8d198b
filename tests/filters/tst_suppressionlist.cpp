// The suppression list of Delete Emails Listed In File: which lines an entry
// lists, asked as text and as UTF-8 (whose ASCII lines take a path of their
// own), with case folded as the duplicate filter folds it.

#include "filters/uSuppressionList.h"

#include <QTest>

#include <cstdint>

namespace {

// FNV-1a over the folded UTF-16 code units of an ASCII text, the hash a
// table of these entries was once kept by.
uint64_t Fnv1a(const QByteArray &folded)
{
    uint64_t h = 1469598103934665603ull;
    for (const char c : folded)
        h = (h ^ uchar(c)) * 1099511628211ull;
    return h;
}

// Addresses whose FNV-1a hashes share their low 16 bits, which is one slot
// of a table of 65,536: "ANN.<n><a><b><c>@COLLIDE.TEST", where the last
// letter before "@" is worked out from the state the hash is in before it
// (each step of FNV-1a can be undone on the low bits, since its factor is
// odd). `skip` addresses are made and left out first.
QList<QByteArray> FnvCollisions(int count, int skip = 0)
{
    const QByteArray alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ._-+";
    const QByteArray suffix = "@COLLIDE.TEST";
    const uint64_t factor = 1099511628211ull;
    uint64_t inverse = factor;  // Newton's iteration: the inverse mod 2^64
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - factor * inverse;
    // The state wanted after the free letter, so that the whole text ends at 0.
    uint64_t wanted = 0;
    for (qsizetype i = suffix.size() - 1; i >= 0; --i)
        wanted = (wanted * inverse) ^ uchar(suffix[i]);
    QList<QByteArray> found;
    for (int n = 0; found.size() < count + skip; ++n) {
        const QByteArray prefix = "ANN." + QByteArray::number(n);
        const uint64_t start = Fnv1a(prefix);
        for (const char a : alphabet)
            for (const char b : alphabet) {
                const uint64_t s = (((start ^ uchar(a)) * factor) ^ uchar(b)) * factor;
                const char c = char(((wanted * inverse) ^ s) & 0xFFFF);
                if ((((wanted * inverse) ^ s) & 0xFFFF) < 0x80 && alphabet.contains(c))
                    found << prefix + a + b + c + suffix;
            }
    }
    return found.mid(skip, count);
}

// A build whose hash is narrowed to a few bits puts every entry in a few
// slots, each probe a walk along them: it takes fewer entries.
#ifdef SORVANTA_TEST_HASH_BITS
constexpr int Many = 1000;
constexpr int ManyLines = 3000;
#else
constexpr int Many = 32768;
constexpr int ManyLines = 100000;
#endif

std::string_view View(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

}  // namespace

class TestSuppressionList : public QObject
{
    Q_OBJECT

private slots:
    void listed_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("listed");
        const QStringList ann{"ann@example.com"};
        QTest::newRow("the address") << ann << "ann@example.com" << true;
        QTest::newRow("the address in other case") << ann << "ANN@Example.COM" << true;
        QTest::newRow("an address that holds it") << ann << "joann@example.com" << false;
        QTest::newRow("an address it begins") << ann << "ann@example.com.au" << false;
        QTest::newRow("the line is not trimmed") << ann << "ann@example.com " << false;
        QTest::newRow("the entry is trimmed") << QStringList{" \tann@example.com \r"} << "ann@example.com" << true;
        QTest::newRow("the entry is trimmed of every blank")
            << QStringList{u"\u00a0\u3000ann@example.com\u2029\u00a0"_qs} << "ann@example.com" << true;
        QTest::newRow("a blank inside the entry stays")
            << QStringList{u"ann\u00a0@example.com"_qs} << "ann@example.com" << false;
        QTest::newRow("another address at the domain") << ann << "bo@example.com" << false;
        const QStringList at{"@example.com"};
        QTest::newRow("@domain: an address there") << at << "bo@EXAMPLE.com" << true;
        QTest::newRow("@domain: a subdomain") << at << "bo@mail.example.com" << false;
        QTest::newRow("@domain: a longer domain") << at << "bo@example.com.au" << false;
        QTest::newRow("@domain: a domain it ends") << at << "bo@myexample.com" << false;
        QTest::newRow("@domain: the domain after the last @") << at << "a@b@example.com" << true;
        QTest::newRow("@domain: the bare domain as a line") << at << "example.com" << false;
        QTest::newRow("@domain: the entry as a line") << at << "@Example.com" << true;
        const QStringList bare{"Example.COM"};
        QTest::newRow("bare domain: an address there") << bare << "bo@example.com" << true;
        QTest::newRow("bare domain: the same line") << bare << "example.com" << true;
        QTest::newRow("bare domain: a subdomain") << bare << "bo@a.example.com" << false;
        QTest::newRow("an address entry is no domain") << ann << "bo@ann@example.com" << false;
        QTest::newRow("@ alone is no domain") << QStringList{"@"} << "bo@" << false;
        QTest::newRow("letters beyond A to Z") << QStringList{u"jos\u00e9@x.y"_qs} << u"JOS\u00c9@X.Y"_qs << true;
        QTest::newRow("domain beyond A to Z") << QStringList{u"@b\u00fccher.de"_qs} << u"a@B\u00dcCHER.DE"_qs << true;
        // One code unit at a time, as the duplicate filter folds: a dotless i
        // folds to I, a sharp s stays one letter.
        QTest::newRow("dotless i folds to I") << QStringList{u"\u0131an@x.y"_qs} << "IAN@x.y" << true;
        QTest::newRow("sharp s is not SS") << QStringList{u"stra\u00dfe@x.de"_qs} << "STRASSE@X.DE" << false;
        QTest::newRow("empty entries list nothing") << QStringList{"", "  ", "\t"} << "" << false;
        QTest::newRow("several entries") << QStringList{"x@y.z", "@spam.test", "bounce.test", "ann@example.com"}
                                         << "Ann@Example.Com" << true;
        QTest::newRow("several entries, none")
            << QStringList{"x@y.z", "@spam.test", "bounce.test"} << "ann@example.com" << false;
    }
    void listed()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, line);
        QFETCH(bool, listed);
        const TSuppressionList list(entries);
        QCOMPARE(list.Listed(QStringView(line)), listed);
        const QByteArray utf8 = line.toUtf8();
        QCOMPARE(list.Listed(std::string_view(utf8.constData(), size_t(utf8.size()))), listed);
    }

    // Many entries: each is found, and texts that only share a hash slot are not.
    void manyEntries()
    {
        QStringList entries;
        for (int i = 0; i < ManyLines; ++i)
            entries << QStringLiteral("user%1@example.com").arg(i);
        const TSuppressionList list(entries);
        for (int i = 0; i < ManyLines; i += 7) {
            const QByteArray listed = QStringLiteral("USER%1@example.COM").arg(i).toUtf8();
            const QByteArray other = QStringLiteral("user%1@example.com").arg(i + ManyLines).toUtf8();
            QVERIFY(list.Listed(std::string_view(listed.constData(), size_t(listed.size()))));
            QVERIFY(!list.Listed(std::string_view(other.constData(), size_t(other.size()))));
        }
    }

    // An entry given as bytes: blanks beyond ASCII around it are trimmed, a
    // sequence that is not UTF-8 is no blank even where it would decode to
    // one.
    void bytesTrimmed_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("listed");
        QTest::newRow("no-break space before") << QByteArray("\xC2\xA0" "ann@x.y") << true;
        QTest::newRow("ideographic space after") << QByteArray("ann@x.y\xE3\x80\x80") << true;
        QTest::newRow("paragraph separator after") << QByteArray("ann@x.y \xE2\x80\xA9") << true;
        QTest::newRow("overlong space before") << QByteArray("\xC0\xA0" "ann@x.y") << false;
        QTest::newRow("cut ideographic space after") << QByteArray("ann@x.y\xE3\x80") << false;
        QTest::newRow("stray continuation byte after") << QByteArray("ann@x.y\x80") << false;
    }
    void bytesTrimmed()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, listed);
        TSuppressionList list;
        list.AddUtf8(entry);
        QCOMPARE(list.Listed(std::string_view("ANN@X.Y")), listed);
        QCOMPARE(list.EntryCount(), 1);
    }

    // Entries made to share one slot under the hash the table once used
    // (FNV-1a, whose slots any file could choose): each is found, and
    // addresses made the same way that are not entries are not.
    void entriesCraftedToCollide()
    {
        const QList<QByteArray> crafted = FnvCollisions(Many);
        const QList<QByteArray> others = FnvCollisions(2000, Many);
        for (const QByteArray &entry : crafted)
            QCOMPARE(Fnv1a(entry) & 0xFFFF, 0u);
        QStringList entries;
        for (const QByteArray &entry : crafted)
            entries << QString::fromLatin1(entry).toLower();
        const TSuppressionList list(entries);
        QCOMPARE(list.EntryCount(), Many);
        for (const QByteArray &entry : crafted)
            QVERIFY(list.Listed(View(entry)));
        for (const QByteArray &other : others) {
            QVERIFY(!list.Listed(View(other)));
            QVERIFY(!list.Listed(QStringView(QString::fromLatin1(other))));
        }
    }

    // An entry given many times is kept once; so is one of a column whose
    // cells all show one long text, also between other cells.
    void repeatedEntries_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("entryCount");
        QTest::addColumn<int>("domainCount");
        const QString longText = QString(32767, u'a');
        QTest::newRow("one address in many cases")
            << QStringList{"ann@x.y", "ANN@X.Y", " Ann@x.Y\t", "ann@x.y"} << 1 << 0;
        QTest::newRow("one long text in 2,000 cells") << QStringList(2000, longText) << 1 << 1;
        QTest::newRow("two long texts taking turns")
            << (QStringList(500, longText) + QStringList(500, longText + u"@x.y"_qs) + QStringList(500, longText))
            << 2 << 1;
        QTest::newRow("a domain, as a bare domain and after @")
            << QStringList{"example.com", "@EXAMPLE.com", "example.COM"} << 2 << 1;
        QTest::newRow("the domain first given after @") << QStringList{"@example.com", "example.com"} << 2 << 1;
    }
    void repeatedEntries()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, entryCount);
        QFETCH(int, domainCount);
        TSuppressionList list;
        for (const QString &entry : entries)
            list.AddUtf8(entry.toUtf8());
        QCOMPARE(list.EntryCount(), entryCount);
        QCOMPARE(list.DomainCount(), domainCount);
        for (const QString &entry : entries)
            QVERIFY(list.Listed(QStringView(entry).trimmed()));
    }

    // A file's text given in pieces that end anywhere, also inside a line or
    // inside a character: the same entries as the text given whole.
    void linesInPieces()
    {
        const QByteArray text = u"ann@x.y\n\n  bo@x.y \n\u00e9l\u00e8ve@\u00e9cole.fr\n@spam.test\nlast.test"_qs.toUtf8();
        const QStringList listed{"ANN@X.Y", "bo@x.y", u"\u00c9L\u00c8VE@\u00c9COLE.FR"_qs, "x@spam.test",
                                 "last.test", "a@last.test"};
        const QStringList notListed{"", "  bo@x.y ", "spam.test", "x@y.z"};
        for (qsizetype cut = 0; cut <= text.size(); ++cut)
            for (qsizetype second = cut; second <= text.size(); second += 5) {
                TSuppressionList list;
                list.AddLines(QByteArrayView(text).first(cut));
                list.AddLines(QByteArrayView(text).sliced(cut, second - cut));
                list.AddLines(QByteArrayView(text).sliced(second));
                list.FinishLines();
                QCOMPARE(list.EntryCount(), 5);
                for (const QString &line : listed)
                    QVERIFY2(list.Listed(QStringView(line)), qPrintable(line));
                for (const QString &line : notListed)
                    QVERIFY2(!list.Listed(QStringView(line)), qPrintable(line));
            }
    }

    void emptiness_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no entries") << QStringList{} << true;
        QTest::newRow("blank entries") << QStringList{"", " ", "\t\r"} << true;
        QTest::newRow("one domain") << QStringList{"", "example.com"} << false;
    }
    void emptiness()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, empty);
        QCOMPARE(TSuppressionList(entries).IsEmpty(), empty);
    }
};

QTEST_GUILESS_MAIN(TestSuppressionList)
#include "tst_suppressionlist.moc"
