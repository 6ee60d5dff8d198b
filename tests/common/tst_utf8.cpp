// The one UTF-8 check, against Qt's own decoder and on the sequences that
// are each a reason to refuse.

#include "common/uUtf8.h"

#include <QRandomGenerator>
#include <QString>
#include <QTest>

using namespace Qt::StringLiterals;

class TestUtf8 : public QObject
{
    Q_OBJECT

private slots:
    // The UTF-8 check must accept exactly what Qt's own decoder decodes without a replacement
    // character, and name the first byte that Qt cannot decode. The pieces cannot form U+FFFD
    // (EF BF BD) themselves.
    void agreesWithQt()
    {
        static const char Pieces[] = "\x00\x41\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC"
                                     "\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF";
        const auto qtRejects = [](QByteArrayView bytes) {
            return QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter);
        };
        QRandomGenerator random(20240611);
        for (int round = 0; round < 200000; ++round) {
            QByteArray bytes;
            const int size = random.bounded(1, 9);
            for (int i = 0; i < size; ++i)
                bytes += Pieces[random.bounded(int(sizeof(Pieces) - 1))];
            const qsizetype bad = Utf8::FirstInvalid(bytes);
            if ((bad >= 0) != qtRejects(bytes))
                QFAIL(qPrintable(u"bytes %1: check says %2"_s.arg(QString::fromLatin1(bytes.toHex(' '))).arg(bad)));
            if (bad >= 0)
                QVERIFY2(!qtRejects(bytes.first(bad)), bytes.toHex(' ').constData());
        }
    }

    void firstInvalid_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("offset");
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("ASCII, longer than a word") << "abcdefghijklmnop@example.com"_ba << -1;
        QTest::newRow("two, three and four bytes") << "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"_ba << -1;
        QTest::newRow("last code point") << "\xF4\x8F\xBF\xBF"_ba << -1;
        QTest::newRow("after eight ASCII bytes") << "abcdefgh\xFF"_ba << 8;
        QTest::newRow("overlong slash") << "a\xC0\xAF"_ba << 1;
        QTest::newRow("overlong three bytes") << "\xE0\x80\xAF"_ba << 0;
        QTest::newRow("surrogate") << "x\xED\xA0\x80"_ba << 1;
        QTest::newRow("past U+10FFFF") << "\xF4\x90\x80\x80"_ba << 0;
        QTest::newRow("lone continuation") << "ab\x80"_ba << 2;
        QTest::newRow("cut at the end") << "ab\xE2\x82"_ba << 2;
        QTest::newRow("second byte not a continuation") << "\xC3" "A"_ba << 0;
    }
    void firstInvalid()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offset);
        QCOMPARE(Utf8::FirstInvalid(bytes), qsizetype(offset));
        QCOMPARE(Utf8::IsValid(bytes), offset < 0);
        QCOMPARE(Utf8::IsValid(std::string_view(bytes.constData(), size_t(bytes.size()))), offset < 0);
    }
};

QTEST_APPLESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
