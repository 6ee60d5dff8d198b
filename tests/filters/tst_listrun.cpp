// A filter run without any window, from a list's UTF-8 text to its final
// text and the removed lines: the worker on its own thread, the paced
// hand-over, the changes made on the text. Only QCoreApplication runs here.

#include "common/uDataConst.h"
#include "filters/uAddressFilters.h"
#include "filters/uEmailFilterObj.h"
#include "filters/uListRun.h"
#include "filters/uListText.h"
#include "filters/uSuppressionList.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The lines of a text split at LF, without the empty one after the last break.
QStringList Lines(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TWorkerFactory Worker(const QString &kind)
{
    if (kind == u"invalid")
        return [](TListText list) { return new TFilterInValidObj(std::move(list), true); };
    if (kind == u"duplicate")
        return [](TListText list) { return new TFilterDuplicateObj(std::move(list), true); };
    if (kind == u"delete")
        return [](TListText list) { return new TFilterDeleteObj(std::move(list), true, u"spam"_s, u"@"_s); };
    if (kind == u"listed") {
        auto listed = std::make_shared<const TSuppressionList>(QStringList{u"Bo@Example.org"_s});
        return [listed](TListText list) { return new TFilterListedObj(std::move(list), true, listed); };
    }
    if (kind == u"malformed")
        return [](TListText list) { return new TFilterMalformedObj(std::move(list), true); };
    return [](TListText list) { return new TFilterExtractObj(std::move(list), true); };
}

}  // namespace

class TestListRun : public QObject
{
    Q_OBJECT

private slots:
    void runOverText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("final");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("invalid, CR LF breaks") << "invalid"
                                               << "a@b.c\r\nbad line\r\nx@y.z\r\n"_ba
                                               << "a@b.c\r\nx@y.z\r\n"_ba << QStringList{"bad line"} << QStringList{};
        // the last line has no break; when it goes, the break before it stays
        QTest::newRow("invalid, last line goes") << "invalid"
                                                 << "a@b.c\nbad"_ba
                                                 << "a@b.c\n"_ba << QStringList{"bad"} << QStringList{};
        QTest::newRow("duplicate, the last of equal lines stays")
            << "duplicate"
            << "A@b.c\nx@y.z\na@B.c\nx@y.z\n"_ba
            << "a@B.c\nx@y.z\n"_ba << QStringList{"x@y.z", "A@b.c"} << QStringList{};
        QTest::newRow("delete, mixed breaks") << "delete"
                                              << "spam@x.y\rok@x.y\nno-at\r\n"_ba
                                              << "ok@x.y\n"_ba << QStringList{"no-at", "spam@x.y"} << QStringList{};
        QTest::newRow("listed, case folded")
            << "listed"
            << "ann@example.com\nbo@example.ORG\n"_ba
            << "ann@example.com\n"_ba << QStringList{"bo@example.ORG"} << QStringList{};
        QTest::newRow("malformed, with notes") << "malformed"
                                               << "ann@example.com\nno-at-sign\na@b@c.de\n"_ba
                                               << "ann@example.com\n"_ba << QStringList{"a@b@c.de", "no-at-sign"}
                                               << QStringList{DataConst::AddressMoreThanOneAt, DataConst::AddressNoAt};
        // a line becomes the addresses in it, one a line; a line without one goes
        QTest::newRow("extract, lines replaced")
            << "extract"
            << "Ann <ann@example.com>, bo@example.org\nno address\ncy@example.net"_ba
            << "ann@example.com\nbo@example.org\ncy@example.net"_ba << QStringList{"no address"} << QStringList{};
        QTest::newRow("empty list") << "invalid"
                                    << ""_ba
                                    << ""_ba << QStringList{} << QStringList{};
        QTest::newRow("UTF-8 kept byte for byte")
            << "duplicate" << u"jörg@exämple.de\nJÖRG@EXÄMPLE.DE\n"_s.toUtf8() << u"JÖRG@EXÄMPLE.DE\n"_s.toUtf8()
            << QStringList{u"jörg@exämple.de"_s} << QStringList{};
    }
    void runOverText()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, final);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, notes);
        TListRun run(text);
        QSignalSpy finished(&run, &TListRun::Finished);
        run.Start(Worker(kind));
        QVERIFY(run.IsRunning());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!run.IsRunning());
        QVERIFY(!run.Failure());
        QCOMPARE(run.Text(), final);
        QCOMPARE(Lines(run.RemovedLines()), removed);
        QCOMPARE(run.RemovedNotes(), notes);
    }

    // A long run crosses many rounds of the hand-over; its progress comes
    // thinned to the steps asked for, and the first and the last position come.
    void aLongRunOverManyRounds()
    {
        QByteArray text;
        QByteArray expected;
        QStringList removed;
        const int n = 200000;
        for (int i = 0; i < n; ++i) {
            const QByteArray line = i % 3 ? "u" + QByteArray::number(i) + "@x.y" : "bad " + QByteArray::number(i);
            text += line + "\r\n";
            if (i % 3)
                expected += line + "\r\n";
            else
                removed.prepend(QString::fromLatin1(line));
        }
        TListRun run(text);
        QList<int> positions;
        connect(&run, &TListRun::Progress, this, [&](int position, int max) {
            QCOMPARE(max, n);
            positions << position;
        });
        QSignalSpy finished(&run, &TListRun::Finished);
        run.Start(Worker(u"invalid"_s), 100);
        QVERIFY(finished.wait(60000));
        QCOMPARE(run.Text(), expected);
        QCOMPARE(Lines(run.RemovedLines()), removed);
        QVERIFY2(positions.size() >= 100 && positions.size() <= 102, qPrintable(QString::number(positions.size())));
        QCOMPARE(positions.first(), 0);
        QCOMPARE(positions.last(), n - 1);
    }

    // A run's text goes away with the run: a worker still running is stopped.
    void aRunDeletedWhileRunning()
    {
        QByteArray text;
        for (int i = 0; i < 500000; ++i)
            text += "bad " + QByteArray::number(i) + '\n';
        auto run = std::make_unique<TListRun>(text);
        run->Start(Worker(u"invalid"_s));
        QTest::qWait(20);
        run.reset();
        QTest::qWait(50);
    }
};

QTEST_GUILESS_MAIN(TestListRun)
#include "tst_listrun.moc"
