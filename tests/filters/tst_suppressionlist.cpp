// The suppression list of Delete Emails Listed In File: which lines an entry
// lists, asked as text and as UTF-8 (whose ASCII lines take a path of their
// own), with case folded as the duplicate filter folds it.

#include "filters/uSuppressionList.h"

#include <QTest>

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
        for (int i = 0; i < 100000; ++i)
            entries << QStringLiteral("user%1@example.com").arg(i);
        const TSuppressionList list(entries);
        for (int i = 0; i < 100000; i += 7) {
            const QByteArray listed = QStringLiteral("USER%1@example.COM").arg(i).toUtf8();
            const QByteArray other = QStringLiteral("user%1@example.com").arg(i + 100000).toUtf8();
            QVERIFY(list.Listed(std::string_view(listed.constData(), size_t(listed.size()))));
            QVERIFY(!list.Listed(std::string_view(other.constData(), size_t(other.size()))));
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
