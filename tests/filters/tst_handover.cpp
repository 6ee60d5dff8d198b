// The paced hand-over on its own, with a plain producer thread and a sink of
// plain callables: the order of events, rounds that stay bounded and give the
// event loop its turn, a producer that waits for room without losing
// anything, and a sink that fails in the middle of a round.

#include "filters/uHandOver.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

using TKind = THandOverEvent::TKind;

// An event as the tests compare it.
struct TSeenEvent
{
    TKind Kind;
    int A;
    int B;
    QString Text;
    bool operator==(const TSeenEvent &) const = default;
};

// The events a producer posts: progress before each of n lines, a report for
// every line whose index is a multiple of reportEvery (0: none), the final list.
std::vector<TSeenEvent> Script(int n, int reportEvery, bool progress = true)
{
    std::vector<TSeenEvent> events;
    for (int i = 0; i < n; ++i) {
        if (progress)
            events.push_back({TKind::Progress, i, n, {}});
        if (reportEvery > 0 && i % reportEvery == 0)
            events.push_back({TKind::Edit, i, 0, QStringLiteral("line %1").arg(i)});
    }
    events.push_back({TKind::FinalList, 0, 0, {}});
    return events;
}

// What the sink saw, round by round.
struct TRound
{
    int Events = 0;
    int Reports = 0;
    bool LoopRanBefore = false;  // a call queued in the round before ran before this one began
    bool ByFinish = false;       // the last round, delivered by Finish() itself
};

struct TLog
{
    std::vector<TSeenEvent> Events;
    QList<TRound> Rounds;
    qsizetype Ends = 0;
    bool Nested = false;  // a round began inside another
    bool LoopRan = true;
    bool Finishing = false;
};

THandOver::TSink Recorder(TLog &log, QObject *context)
{
    return {
        .BeginRound =
            [&log, context] {
                log.Nested = log.Nested || log.Rounds.size() > log.Ends;
                log.Rounds.append({0, 0, log.LoopRan, log.Finishing});
                log.LoopRan = false;
                QMetaObject::invokeMethod(
                    context, [&log] { log.LoopRan = true; }, Qt::QueuedConnection);
            },
        .Deliver =
            [&log](const THandOverEvent &e) {
                log.Events.push_back({e.Kind, e.Kind == TKind::Edit ? e.Edit.Index : e.A, e.B, e.Text});
                ++log.Rounds.last().Events;
                log.Rounds.last().Reports += e.Kind == TKind::Edit;
            },
        .EndRound = [&log] { ++log.Ends; },
    };
}

// A producer thread that posts the script, then flushes. Posted counts the
// events whose Post has returned; Result is false if the hand-over refused one.
struct TProducer
{
    std::atomic<int> Posted = 0;
    std::atomic<bool> Result = true;
    THandOver &HandOver;
    std::unique_ptr<QThread> Thread;

    TProducer(THandOver &handOver, std::vector<TSeenEvent> script) : HandOver(handOver)
    {
        Thread.reset(QThread::create([this, &handOver, script = std::move(script)] {
            bool ok = true;
            for (const TSeenEvent &e : script) {
                ok = handOver.Post(e.Kind == TKind::Edit ? THandOverEvent{e.Kind, 0, 0, {e.A}, e.Text}
                                                         : THandOverEvent{e.Kind, e.A, e.B});
                if (!ok)
                    break;
                ++Posted;
            }
            Result = ok && handOver.Flush();
        }));
    }
    // A test that failed early must not leave the producer waiting for room.
    ~TProducer()
    {
        HandOver.Stop();
        Thread->wait();
    }
};

// Waits, without letting the event loop run, until the producer has posted
// count events; then gives it time to post more, which it must not.
void ExpectProducerWaitsAt(const TProducer &producer, int count)
{
    for (int waited = 0; producer.Posted < count && waited < 20000; ++waited)
        QThread::msleep(1);
    QCOMPARE(producer.Posted.load(), count);
    QThread::msleep(50);
    QCOMPARE(producer.Posted.load(), count);
    QVERIFY(producer.Thread->isRunning());
}

// Runs the rounds until the producer has ended, then finishes as the filter workers do.
void DeliverToTheEnd(THandOver &handOver, TProducer &producer, TLog &log)
{
    QTRY_VERIFY_WITH_TIMEOUT(producer.Thread->isFinished(), 60000);
    log.Finishing = true;
    handOver.Finish();
}

// Every round that the timer brought began only after the event loop had run
// since the round before (the one Finish() delivers comes at once).
bool LoopRanBetweenRounds(const TLog &log)
{
    for (qsizetype i = 1; i < log.Rounds.size(); ++i)
        if (!log.Rounds[i].ByFinish && !log.Rounds[i].LoopRanBefore) {
            qWarning("round %lld began with the event loop not run since round %lld", qint64(i), qint64(i - 1));
            return false;
        }
    return true;
}

}  // namespace

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    // Every event arrives once, in the order posted; no round is larger than
    // the caps allow, rounds do not nest, and each one after the first begins
    // only after the event loop has had its turn.
    void orderKeptInBoundedRounds_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("reportEvery");
        QTest::addColumn<bool>("progress");
        QTest::newRow("one line") << 1 << 1 << true;
        QTest::newRow("less than a chunk") << 100 << 3 << true;
        QTest::newRow("no events but the final list") << 0 << 0 << true;
        QTest::newRow("many rounds, progress and reports") << 300000 << 3 << true;
        QTest::newRow("reports only, past the report cap many times") << 50000 << 1 << false;
        QTest::newRow("progress only, past the event cap many times") << 400000 << 0 << true;
    }
    void orderKeptInBoundedRounds()
    {
        QFETCH(int, lines);
        QFETCH(int, reportEvery);
        QFETCH(bool, progress);
        const std::vector<TSeenEvent> script = Script(lines, reportEvery, progress);
        THandOver handOver;
        TLog log;
        QObject context;
        handOver.SetSink(Recorder(log, &context));
        TProducer producer(handOver, script);
        producer.Thread->start();
        handOver.Start();
        DeliverToTheEnd(handOver, producer, log);

        QVERIFY(producer.Result);
        QCOMPARE(log.Events.size(), script.size());
        QVERIFY(log.Events == script);
        QVERIFY(!log.Nested);
        QCOMPARE(log.Ends, log.Rounds.size());
        for (const TRound &round : log.Rounds) {
            QVERIFY(round.Events > 0);  // no empty rounds
            QVERIFY2(round.Events <= THandOver::MaxRoundEvents, qPrintable(QString::number(round.Events)));
            QVERIFY2(round.Reports <= THandOver::MaxRoundReports, qPrintable(QString::number(round.Reports)));
        }
        QVERIFY(LoopRanBetweenRounds(log));
        QVERIFY(!handOver.Failure());
    }

    // Rounds come by themselves while the producer is still at work: a few
    // events reach the sink without a full backlog and without the producer's end.
    void deliversWhileTheProducerIsStillAtWork()
    {
        THandOver handOver;
        TLog log;
        QObject context;
        handOver.SetSink(Recorder(log, &context));
        QSemaphore flushed, release;
        std::unique_ptr<QThread> producer(QThread::create([&] {
            handOver.Post({TKind::Progress, 0, 2, {}});
            handOver.Post({TKind::Edit, 0, 0, {1}, QStringLiteral("x")});
            handOver.Flush();
            flushed.release();
            release.acquire();
            handOver.Post({TKind::FinalList, 0, 0, {}});
            handOver.Flush();
        }));
        producer->start();
        flushed.acquire();
        handOver.Start();
        QTRY_COMPARE(log.Events.size(), size_t(2));
        QVERIFY(producer->isRunning());
        QCOMPARE(log.Rounds.size(), 1);
        QCOMPARE(log.Ends, 1);

        release.release();
        QVERIFY(producer->wait(60000));
        handOver.Finish();
        QCOMPARE(log.Events.size(), size_t(3));
        QCOMPARE(log.Events.back().Kind, TKind::FinalList);
        QCOMPARE(log.Ends, log.Rounds.size());
    }

    // While the GUI thread takes nothing up, the producer stops at the cap;
    // once rounds run it goes on, and nothing it posted is lost. The first
    // round holds the whole backlog.
    void fullBacklogMakesTheProducerWait_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("reportEvery");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<int>("waitsAt");     // events posted when the producer waits
        QTest::addColumn<int>("firstRound");  // what the first round then takes up
        // Chunk after chunk reaches the cap; the next chunk is full and waits.
        QTest::newRow("event cap") << 200000 << 0 << true << THandOver::MaxQueuedEvents + THandOver::LocalChunk - 1
                                   << THandOver::MaxQueuedEvents;
        QTest::newRow("report cap") << 20000 << 1 << false << THandOver::MaxQueuedReports + THandOver::LocalChunk - 1
                                    << THandOver::MaxQueuedReports;
    }
    void fullBacklogMakesTheProducerWait()
    {
        QFETCH(int, lines);
        QFETCH(int, reportEvery);
        QFETCH(bool, progress);
        QFETCH(int, waitsAt);
        QFETCH(int, firstRound);
        const std::vector<TSeenEvent> script = Script(lines, reportEvery, progress);
        THandOver handOver;
        TLog log;
        QObject context;
        handOver.SetSink(Recorder(log, &context));
        TProducer producer(handOver, script);
        producer.Thread->start();
        ExpectProducerWaitsAt(producer, waitsAt);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(log.Events.empty());

        handOver.Start();
        DeliverToTheEnd(handOver, producer, log);
        QVERIFY(producer.Result);
        QVERIFY(log.Events == script);
        QCOMPARE(log.Rounds.first().Events, firstRound);
        QVERIFY(log.Rounds.size() > 1);
        QVERIFY(!log.Rounds[1].ByFinish);    // the round after a full one comes from the timer ...
        QVERIFY(LoopRanBetweenRounds(log));  // ... after the event loop has run
    }

    // Stopping from the GUI thread (as when the program ends) releases a
    // producer that waits for room; what was queued is dropped.
    void stopReleasesAWaitingProducer()
    {
        THandOver handOver;
        TLog log;
        QObject context;
        handOver.SetSink(Recorder(log, &context));
        TProducer producer(handOver, Script(100000, 0));
        producer.Thread->start();
        ExpectProducerWaitsAt(producer, THandOver::MaxQueuedEvents + THandOver::LocalChunk - 1);
        if (QTest::currentTestFailed())
            return;
        handOver.Stop();
        QVERIFY(producer.Thread->wait(60000));
        QVERIFY(!producer.Result);
        QVERIFY(handOver.Stopped());
        handOver.Start();
        handOver.Finish();
        QVERIFY(log.Events.empty());
        QVERIFY(log.Rounds.isEmpty());
        QVERIFY(!handOver.Failure());
    }

    // The sink fails on one event of a round (or as the round begins): the
    // events before it were delivered, none after it is, the round still
    // ends, no further round comes, the producer is refused from then on, and
    // the failure is kept.
    void failureMidRound_data()
    {
        QTest::addColumn<int>("failAt");  // the event that fails, -1: the round's beginning
        QTest::newRow("as the round begins") << -1;
        QTest::newRow("first event") << 0;
        QTest::newRow("middle of the round") << 500;
        QTest::newRow("last event of the round") << 999;
    }
    void failureMidRound()
    {
        QFETCH(int, failAt);
        const int inRound = 1000;
        THandOver handOver;
        QList<int> delivered;
        int begins = 0, ends = 0, failures = 0;
        handOver.SetSink({
            .BeginRound =
                [&] {
                    ++begins;
                    if (failAt < 0) {
                        ++failures;
                        throw std::runtime_error("round failed");
                    }
                },
            .Deliver =
                [&](const THandOverEvent &e) {
                    if (e.A == failAt) {
                        ++failures;
                        throw std::runtime_error("event failed");
                    }
                    delivered << e.A;
                },
            .EndRound = [&] { ++ends; },
        });
        // The producer queues one round's worth, and more once the sink has failed.
        QSemaphore queued, goOn;
        std::atomic<bool> laterPostRefused = false, laterFlushRefused = false;
        std::unique_ptr<QThread> producer(QThread::create([&] {
            for (int i = 0; i < inRound; ++i)
                handOver.Post({TKind::Progress, i, 2 * inRound, {}});
            handOver.Flush();
            queued.release();
            goOn.acquire();
            bool refused = false;
            for (int i = inRound; i < 2 * inRound && !refused; ++i)
                refused = !handOver.Post({TKind::Progress, i, 2 * inRound, {}});
            laterPostRefused = refused;
            laterFlushRefused = !handOver.Flush();
        }));
        producer->start();
        queued.acquire();
        handOver.Start();
        QTRY_VERIFY(handOver.Failure());
        QCOMPARE(begins, 1);
        QCOMPARE(ends, 1);
        QCOMPARE(failures, 1);
        QVERIFY(handOver.Stopped());

        goOn.release();
        QVERIFY(producer->wait(60000));
        QVERIFY(laterPostRefused);
        QVERIFY(laterFlushRefused);
        QTest::qWait(3 * THandOver::DeliveryIntervalMs);
        handOver.Finish();

        QList<int> expected;
        for (int i = 0; i < failAt; ++i)
            expected << i;
        QCOMPARE(delivered, expected);
        QCOMPARE(begins, 1);
        QCOMPARE(ends, 1);
        QCOMPARE(failures, 1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(handOver.Failure()));
    }
};

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
