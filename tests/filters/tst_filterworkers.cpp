// The filter workers on real threads: what reaches the receiving thread, in
// which order, and how a run ends.

#include "common/uDataType.h"
#include "filters/uEmailFilterObj.h"
#include "filters/uPatternText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace {

// Everything one run delivered, in order, as text: "p<pos>/<max>",
// "r<index>:<text>", "list:<lines joined by |>", "end".
struct TRunLog
{
    QStringList Events;
    // The indexes alone, in order of arrival, for tests that compare verdicts and don't need the
    // texts.
    QList<int> Reports;
    // Set by the terminate handler and polled by RunToEnd, so a worker passed there must have a
    // terminate handler that sets it.
    bool Terminated = false;
};

// The handlers keep a reference to log, so it must outlive the run. Setting a handler again after
// this call replaces the one set here, which some tests use to take over a single event. With
// progress false the progress handler stays unset.
void Wire(TFilterBaseObj *worker, TRunLog &log, bool progress = true)
{
    if (progress)
        worker->SetOnShowProgress([&log](int p, int m) { log.Events << QStringLiteral("p%1/%2").arg(p).arg(m); });
    worker->SetOnExportInvalidEmail([&log](int i, const QString &t) {
        log.Events << QStringLiteral("r%1:%2").arg(i).arg(t);
        log.Reports << i;
    });
    worker->SetOnExportInvalidEmailList(
        [&log](const TStringList &l) { log.Events << QStringLiteral("list:") + l.join(u'|'); });
    worker->SetOnTerminate([&log](TFilterBaseObj *) {
        log.Events << QStringLiteral("end");
        log.Terminated = true;
    });
}

void RunToEnd(TFilterBaseObj *worker, TRunLog &log)
{
    // Taken before the start, because the raw pointer can't be examined once the worker is gone,
    // while QPointer turns null when the object is destroyed.
    QPointer<TFilterBaseObj> guard(worker);
    worker->Start();
    // The macro keeps the event loop of this thread turning while it polls, which lets the
    // handlers run here. On a timeout it returns from this helper only, and the calling test goes
    // on to its own checks.
    QTRY_VERIFY_WITH_TIMEOUT(log.Terminated, 60000);
    // The worker deletes itself after its terminate notification.
    QTRY_VERIFY(guard.isNull());
}

// Expects a worker created suspended with no handlers set yet, and uses it up: the pointer is
// dangling once this returns.
QList<int> ReportsOf(TFilterBaseObj *worker)
{
    TRunLog log;
    Wire(worker, log, false);
    RunToEnd(worker, log);
    return log.Reports;
}

}  // namespace

// A run goes from the last line to the first, so expected reports are listed with falling indexes,
// and each index refers to the list as it was passed in. Progress positions count the other way,
// upwards from 0.
class TestFilterWorkers : public QObject
{
    Q_OBJECT

private slots:
    void eventOrderOfOneRun()
    {
        TRunLog log;
        auto *worker = new TFilterInValidObj({"a@b.c", "bad", "x@y.z", "also bad"}, true);
        Wire(worker, log);
        RunToEnd(worker, log);
        QCOMPARE(log.Events,
                 (QStringList{"p0/4", "r3:also bad", "p1/4", "p2/4", "r1:bad", "p3/4", "list:also bad|bad", "end"}));
    }

    // A handler that shows a bar of so many steps hears only the positions
    // where the bar moves: the first, one a step, and the last; the lines'
    // reports are the same either way.
    void progressForABarOfSteps_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<int>>("positions");
        // Holds 0, 10, ... 990. The last position, 999, is no multiple of ten and is added in the
        // row that uses the list.
        QList<int> every10;
        for (int p = 0; p < 1000; p += 10)
            every10 << p;
        QTest::newRow("every line without steps") << 5 << 0 << QList<int>{0, 1, 2, 3, 4};
        // With more steps than lines the stride does not fall below one line, so each position is
        // heard once.
        QTest::newRow("fewer lines than steps") << 3 << 1024 << QList<int>{0, 1, 2};
        // 10 lines over 3 steps give a stride of 3, rounded down. Position 9 is both a multiple of
        // the stride and the last one, and must be heard only once.
        QTest::newRow("a step of three, the last apart") << 10 << 3 << QList<int>{0, 3, 6, 9};
        QTest::newRow("a step of ten") << 1000 << 100 << (every10 << 999);
        QTest::newRow("one line") << 1 << 1024 << QList<int>{0};
    }
    void progressForABarOfSteps()
    {
        QFETCH(int, lines);
        QFETCH(int, steps);
        QFETCH(QList<int>, positions);
        TStringList list;
        for (int i = 0; i < lines; ++i)
            list << (i % 4 ? QStringLiteral("u%1@x.y").arg(i) : QStringLiteral("bad %1").arg(i));
        auto *worker = new TFilterInValidObj(list, true);
        TRunLog log;
        Wire(worker, log, false);
        QList<int> seen;
        worker->SetOnShowProgress(
            [&](int p, int m) {
                seen << p;
                // The maximum passed on is the number of lines, not the number of steps, whatever
                // the stride is.
                QCOMPARE(m, lines);
            },
            steps);
        RunToEnd(worker, log);
        QCOMPARE(seen, positions);
        // The second worker runs on the same list without a progress handler, which shows that
        // thinning out the positions leaves the reports untouched.
        QCOMPARE(log.Reports, ReportsOf(new TFilterInValidObj(list, true)));
    }

    // With no lines there is no progress event at all, yet the list handler is still called once,
    // before the terminate notification.
    void emptyCopyHandsOverAnEmptyList()
    {
        TRunLog log;
        auto *worker = new TFilterInValidObj({}, true);
        Wire(worker, log);
        RunToEnd(worker, log);
        QCOMPARE(log.Events, (QStringList{"list:", "end"}));
    }

    void unsetHandlersAreSkipped()
    {
        bool ended = false;
        QStringList finalList;
        auto *worker = new TFilterInValidObj({"bad", "a@b.c", "worse"}, true);
        // Neither progress nor single reports have a handler here. The final list must still be
        // complete, so it can't depend on a report handler being set.
        worker->SetOnExportInvalidEmailList([&](const TStringList &l) { finalList = l; });
        worker->SetOnTerminate([&](TFilterBaseObj *) { ended = true; });
        worker->Start();
        QTRY_VERIFY(ended);
        QCOMPARE(finalList, (QStringList{"worse", "bad"}));
    }

    void startsByItselfWhenNotSuspended()
    {
        TRunLog log;
        // With false as the second argument no Start() call is needed. The handlers are set only
        // after construction and must still hear the whole run.
        auto *worker = new TFilterInValidObj({"bad"}, false);
        Wire(worker, log);
        QTRY_VERIFY(log.Terminated);
        QCOMPARE(log.Reports, QList<int>{0});
    }

    void duplicates_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<int>>("reports");
        QTest::newRow("worked example") << QStringList{"Ann@Example.com",  "bob@example.com", "ann@example.com",
                                                       "carl@example.com", "ANN@EXAMPLE.COM", "Bob@Example.com"}
                                        << QList<int>{2, 1, 0};
        // Blanks and tabs at the end count as part of the line; nothing is trimmed before
        // comparing.
        QTest::newRow("trailing blank differs") << QStringList{"a@b.c", "a@b.c ", "a@b.c\t"} << QList<int>{};
        // Empty lines are equal to one another like other lines: of 0, 2 and 3 the last stays.
        QTest::newRow("empty lines") << QStringList{"", "x", "", ""} << QList<int>{2, 0};
        QStringList spread(10, QString());
        for (int i = 0; i < 10; ++i)
            spread[i] = QStringLiteral("u%1@x.y").arg(i);
        spread[0] = spread[5] = spread[9] = "same@x.y";
        QTest::newRow("0, 5 and 9 equal") << spread << QList<int>{5, 0};
        QTest::newRow("all equal") << QStringList{"A", "a", "A", "a"} << QList<int>{2, 1, 0};
        // The two lines differ only in the case of their letters, one of them an accented e, so
        // folding just A to Z would miss the pair.
        QTest::newRow("letters beyond A to Z")
            << QStringList{u"jos\u00e9@x.y"_qs, u"JOS\u00c9@X.Y"_qs} << QList<int>{0};
        QTest::newRow("none") << QStringList{"a", "b", "c"} << QList<int>{};
    }
    void duplicates()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, reports);
        QCOMPARE(ReportsOf(new TFilterDuplicateObj(lines, true)), reports);
    }

    // The workers read the list as UTF-8; each must give the verdicts that
    // its rule gives on the lines as texts (UTF-16 code units), beyond ASCII
    // and outside the BMP too. The reference for the duplicate rule is the
    // hashed string list, for the pattern rule the texts' own matching.
    void sameVerdictsAsOnTexts()
    {
        // Chosen where folding or conversion could go astray: dotless i, long s, sharp s, the
        // Kelvin sign beside k and K, and a case pair that needs two UTF-16 units a letter. A
        // conversion that replaced U+FFFF by U+FFFD would turn those two lines into duplicates.
        const QStringList lines{u"Ann@Example.com"_qs,
                                u"ann@example.com"_qs,
                                u"\u0131a@x.y"_qs,
                                u"IA@X.Y"_qs,
                                u"ia@x.y"_qs,
                                u"\u017fo@x.y"_qs,
                                u"SO@X.Y"_qs,
                                u"stra\u00dfe"_qs,
                                u"STRASSE"_qs,
                                u"STRA\u00dfE"_qs,
                                u"\u212a"_qs,
                                u"k"_qs,
                                u"K"_qs,
                                u"\u00e9"_qs,
                                u"\u00c9"_qs,
                                u"\U0001D400@x.y"_qs,
                                u"\U0001D400@X.Y"_qs,
                                u"\U00010428"_qs,
                                u"\U00010400"_qs,
                                u"\uffff"_qs,
                                u"\ufffd"_qs,
                                u""_qs,
                                u" "_qs,
                                u""_qs,
                                u"a@b.c "_qs,
                                u"a@b.c"_qs,
                                u"A@B.C"_qs,
                                u"j\u00f6rg@SALES.de"_qs,
                                u"J\u00d6RG@sales.DE"_qs};
        QList<int> duplicates;
        THashedStringList reference;
        for (const QString &line : lines)
            reference.Add(line);
        // Counts down to match the order of the worker's reports. An index above i means that an
        // equal line follows, so line i is the one to go.
        for (int i = reference.Count() - 1; i >= 0; --i)
            if (reference.LastIndexOfFoldedLine(i) > i)
                duplicates << i;
        QCOMPARE(ReportsOf(new TFilterDuplicateObj(lines, true)), duplicates);

        QList<int> invalid;
        for (int i = int(lines.size()) - 1; i >= 0; --i)
            if (!IsValidEmail(lines[i]))
                invalid << i;
        QCOMPARE(ReportsOf(new TFilterInValidObj(lines, true)), invalid);

        // Pairs of include and exclude text; an empty side yields no condition.
        const QList<std::pair<QString, QString>> patterns{
            {u"\u00f6rg"_qs, {}},   {u"\u00d6RG"_qs, {}}, {{}, u"@x.y"_qs},  {u"sales"_qs, {}},
            {u"\U0001D400"_qs, {}}, {{}, u"\u0131"_qs},   {u"s"_qs, u"k"_qs}};
        for (const auto &[include, exclude] : patterns) {
            const QStringList in = PatternText::Fragments(include), out = PatternText::Fragments(exclude);
            QList<int> expected;
            for (int i = int(lines.size()) - 1; i >= 0; --i) {
                const QString line = PatternText::LowerAscii(lines[i]);
                const bool goes =
                    std::any_of(in.begin(), in.end(), [&](const QString &f) { return PatternText::Occurs(f, line); })
                    || std::any_of(out.begin(), out.end(),
                                   [&](const QString &f) { return !PatternText::Occurs(f, line); });
                if (goes)
                    expected << i;
            }
            QCOMPARE(ReportsOf(new TFilterDeleteObj(lines, true, include, exclude)), expected);
        }
    }

    // Many distinct lines and many repeats: every line after the first of
    // its kind is found, however the table's slots are shared.
    void duplicatesInALargeList()
    {
        QStringList lines;
        QList<int> expected;
        const int n = 50000;
        for (int i = 0; i < n; ++i)
            lines << QStringLiteral("user%1@example.com").arg(i % 20011);
        for (int i = n - 1; i >= 0; --i)
            if (i + 20011 < n)
                expected << i;
        QCOMPARE(ReportsOf(new TFilterDuplicateObj(lines, true)), expected);
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QList<int>>("reports");
        QTest::newRow("include sales") << "sales"
                                       << "" << QList<int>{3, 0};
        QTest::newRow("exclude sales") << ""
                                       << "sales" << QList<int>{4, 2, 1};
        QTest::newRow("exclude sales; keeps sales lines") << ""
                                                          << "sales;" << QList<int>{4, 2, 1};
        // Separators and blanks alone give no fragment, so nothing goes. Taking this for a
        // condition that no line meets would empty the list.
        QTest::newRow("exclude ; only") << ""
                                        << " ; " << QList<int>{};
        // A blank separates fragments, and either one is enough: sales takes 3 and 0, shop takes
        // 1.
        QTest::newRow("include sales shop") << "sales shop"
                                            << "" << QList<int>{3, 1, 0};
        // To stay, a line would have to contain both fragments, and none does.
        QTest::newRow("exclude sales shop") << ""
                                            << "sales shop" << QList<int>{4, 3, 2, 1, 0};
        QTest::newRow("include empty") << ""
                                       << "" << QList<int>{};
        QTest::newRow("include @sales.") << "@SALES."
                                         << "" << QList<int>{3};
        QTest::newRow("both: no line twice") << "shop"
                                             << "net" << QList<int>{3, 2, 1, 0};
    }
    void patterns()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(QList<int>, reports);
        const QStringList lines{"Sales@alpha.com", "info@shop.net", "", "joe@SALES.example.org", "mary@beta.net"};
        QCOMPARE(ReportsOf(new TFilterDeleteObj(lines, true, include, exclude)), reports);
    }

    void listed_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<int>>("reports");
        QTest::newRow("an address, a domain") << QStringList{"ANN@example.com", "@spam.test"} << QList<int>{3, 0};
        QTest::newRow("nothing shared") << QStringList{"zed@example.com"} << QList<int>{};
        QTest::newRow("every line but the empty one")
            << QStringList{"example.com", "example.org", "spam.test", ""} << QList<int>{4, 3, 1, 0};
    }
    void listed()
    {
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, reports);
        const QStringList lines{"Ann@Example.com", "bo@example.org", "", "x@SPAM.test", "joann@example.com"};
        // The empty line stays: no entry is empty.
        auto list = std::make_shared<const TSuppressionList>(entries);
        QCOMPARE(ReportsOf(new TFilterListedObj(lines, true, list)), reports);
    }

    void largeRunKeepsEveryEventInOrder()
    {
        // Enough lines and removals to fill the backlog many times over.
        const int n = 300000;
        QStringList lines;
        lines.reserve(n);
        for (int i = 0; i < n; ++i)
            lines << (i % 3 == 0 ? QStringLiteral("bad %1").arg(i) : QStringLiteral("u%1@x.y").arg(i));
        int expectedPosition = 0;
        bool positionsInOrder = true;
        QList<int> reports;
        bool sawList = false, listAfterReports = true, ended = false;
        auto *worker = new TFilterInValidObj(lines, true);
        worker->SetOnShowProgress(
            [&](int p, int m) { positionsInOrder = positionsInOrder && p == expectedPosition++ && m == n; });
        worker->SetOnExportInvalidEmail([&](int i, const QString &t) {
            listAfterReports = listAfterReports && !sawList;
            // Ties text to index: a report carrying the text of another line fails even if the
            // indexes alone look right.
            if (t != QStringLiteral("bad %1").arg(i))
                positionsInOrder = false;
            reports << i;
        });
        worker->SetOnExportInvalidEmailList([&](const TStringList &l) {
            sawList = true;
            // Each single report must have arrived before the list does, or the sizes would
            // differ.
            QCOMPARE(l.size(), reports.size());
        });
        // If the terminate notification came before the list, ended would stay false and the wait
        // below would time out.
        worker->SetOnTerminate([&](TFilterBaseObj *) { ended = sawList; });
        worker->Start();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        QVERIFY(positionsInOrder);
        QCOMPARE(expectedPosition, n);
        QVERIFY(listAfterReports);
        QCOMPARE(reports.size(), n / 3);
        // Read backwards the indexes must rise, so they arrived falling. With the count of n / 3
        // and the first one n - 3 = 299997, the highest multiple of 3 below n, this pins both the
        // order and the start.
        QVERIFY(std::is_sorted(reports.rbegin(), reports.rend()));
        QCOMPARE(reports.first(), n - 3);
    }

    // A stop asked for from the receiving thread ends the walk at the next
    // line; the run then ends as usual: the lines reported so far, the list
    // of them, the terminate notification.
    void stopEndsTheWalkAndTheRunAsUsual()
    {
        TRunLog log;
        QStringList lines(200000, QStringLiteral("bad"));
        auto *worker = new TFilterInValidObj(lines, true);
        Wire(worker, log, false);
        bool stoppedWalk = false;
        // Replaces the report handler that Wire set, so log.Events receives only the list and the
        // end.
        worker->SetOnExportInvalidEmail([&, worker](int i, const QString &) {
            log.Reports << i;
            // Tested for equality so that the stop is asked for once, although more reports may
            // still arrive afterwards.
            if (log.Reports.size() == 10)
                worker->RequestStop();
        });
        worker->SetOnExportInvalidEmailList([&, worker](const TStringList &l) {
            log.Events << QStringLiteral("list:%1").arg(l.size());
            // Asked here because the worker still exists at this point; after RunToEnd it has
            // deleted itself.
            stoppedWalk = worker->WalkStopped();
        });
        RunToEnd(worker, log);
        QVERIFY(stoppedWalk);
        // The worker thread may be ahead of the receiving thread when the stop is asked for, so
        // the exact count varies from run to run. Only the bounds are certain.
        QVERIFY(log.Reports.size() >= 10 && log.Reports.size() < lines.size());
        QCOMPARE(log.Events, (QStringList{QStringLiteral("list:%1").arg(log.Reports.size()), "end"}));
        // No gaps: the reports are 199999, 199998 and so on, down to where the walk ended.
        for (qsizetype i = 0; i < log.Reports.size(); ++i)
            QCOMPARE(log.Reports[i], lines.size() - 1 - i);
    }

    void releaseAllStopsARunningWorker()
    {
        QStringList lines(200000, QStringLiteral("bad"));
        bool terminated = false;
        auto *worker = new TFilterInValidObj(lines, true);
        worker->SetOnExportInvalidEmail([](int, const QString &) {});
        worker->SetOnTerminate([&](TFilterBaseObj *) { terminated = true; });
        QPointer<TFilterBaseObj> guard(worker);
        worker->Start();
        // Lets the event loop turn for a moment, so that the run can get under way before it is
        // cut off.
        QTest::qWait(20);
        TFilterBaseObj::ReleaseAll();
        // The worker must be gone as soon as ReleaseAll returns, without another turn of the event
        // loop.
        QVERIFY(guard.isNull());
        // Gives a notification still in the queue the chance to arrive. Without this turn the
        // check below would pass even if one were waiting.
        QCoreApplication::processEvents();
        QVERIFY(!terminated);
    }
};

// Creates a QCoreApplication without a GUI, which provides the event loop that the waits above
// rely on.
QTEST_GUILESS_MAIN(TestFilterWorkers)
#include "tst_filterworkers.moc"
