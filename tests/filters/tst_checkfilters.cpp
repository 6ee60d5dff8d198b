// The Check Addresses workers on real threads: which lines go or change,
// with which index and note, and what the final list holds.

#include "filters/uCheckFilters.h"

#include <QPointer>
#include <QTest>

namespace {

// Collects what the callbacks of one worker report, so that runs() can compare it with the
// expected row. Events keeps the order of the calls, because the order of the indices is part of
// what is tested.
struct TRun
{
    QStringList Events;  // "go <i>", "fix <i> <new text>"
    QStringList Removed;
    QStringList Notes;
    bool Ended = false;
};

// Runs a heap-allocated worker to its end and returns what it reported. The callbacks write into
// the local run by reference, so the function waits until the worker is both finished and
// destroyed before it returns. The caller must not use the pointer afterwards.
TRun RunToEnd(TFilterBaseObj *worker)
{
    TRun run;
    worker->SetOnExportInvalidEmail([&](int i, const QString &) { run.Events << QStringLiteral("go %1").arg(i); },
                                    false);
    worker->SetOnReplaceEmail([&](int i, const QByteArray &lines) {
        run.Events << QStringLiteral("fix %1 %2").arg(i).arg(QString::fromUtf8(lines));
    });
    // The notes are read inside the callback, while the worker still exists. Skipping empty parts
    // means a final line break adds no extra entry.
    worker->SetOnExportInvalidEmailText([&, worker](const QByteArray &lines) {
        run.Removed = QString::fromUtf8(lines).split(u'\n', Qt::SkipEmptyParts);
        run.Notes = worker->RemovedNotes();
    });
    worker->SetOnTerminate([&](TFilterBaseObj *) { run.Ended = true; });
    // Taken before Start, because the worker goes away without a delete here; the QPointer turns
    // null when that happens.
    QPointer<TFilterBaseObj> guard(worker);
    worker->Start();
    // QTRY_VERIFY contains a plain return, which does not compile in a function returning TRun,
    // hence the void lambda around it.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(run.Ended, 60000); }();
    [&] { QTRY_VERIFY(guard.isNull()); }();
    return run;
}

}  // namespace

class TestCheckFilters : public QObject
{
    Q_OBJECT

private slots:
    void runs_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("notes");
        // Only index 1 goes: a bare "info" has no domain, and the leading blank keeps index 2 from
        // counting as an address.
        QTest::newRow("role: only addresses")
            << "role" << QStringList{"info", "info@example.com", " info@example.com", "kim@example.com"}
            << QStringList{"go 1"} << QStringList{"info@example.com"} << QStringList{"Role account (info)"};
        QTest::newRow("disposable: one note per domain")
            << "disposable" << QStringList{"a@yopmail.com", "b@gmail.com", "c@YOPMAIL.com", "d@mail.yopmail.com"}
            << QStringList{"go 3", "go 2", "go 0"}
            << QStringList{"d@mail.yopmail.com", "c@YOPMAIL.com", "a@yopmail.com"}
            << QStringList{"Disposable domain (yopmail.com)", "Disposable domain (yopmail.com)",
                           "Disposable domain (yopmail.com)"};
        // A fixed line is replaced where it stands and listed as it was.
        QTest::newRow("typos: replaced in place")
            << "typos" << QStringList{"a@gmial.com", "b@example.com", "c@gmail", "d@gmail.con"}
            << QStringList{"fix 3 d@gmail.com", "fix 2 c@gmail.com", "fix 0 a@gmail.com"}
            << QStringList{"d@gmail.con", "c@gmail", "a@gmial.com"}
            << QStringList{QStringLiteral("\u2192 gmail.com"), QStringLiteral("\u2192 gmail.com"),
                           QStringLiteral("\u2192 gmail.com")};
        // Case is ignored when counting, so gmial.com occurs twice here and neither line changes.
        // In the row above, each misspelled domain stands on one line only.
        QTest::newRow("typos: a domain two lines use stays")
            << "typos" << QStringList{"a@gmial.com", "b@GMIAL.com"} << QStringList{} << QStringList{} << QStringList{};
        // The note names the kept line from 1, in the list before the run.
        QTest::newRow("mailboxes: numbered notes")
            << "mailboxes" << QStringList{"A@x.example", "b@x.example", "a@X.EXAMPLE", "b@x.example", "a@x.example"}
            << QStringList{"go 2", "go 1", "go 0"} << QStringList{"a@X.EXAMPLE", "b@x.example", "A@x.example"}
            << QStringList{"Same mailbox as line 5", "Same mailbox as line 4", "Same mailbox as line 5"};
    }
    void runs()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, events);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, notes);
        TFilterBaseObj *worker = nullptr;
        // The last else takes every other name as mailboxes, so a new filter needs its own branch
        // here.
        if (filter == u"role")
            worker = new TFilterRoleObj(lines, true);
        else if (filter == u"disposable")
            worker = new TFilterDisposableObj(lines, true);
        else if (filter == u"typos")
            worker = new TFixDomainTyposObj(lines, true);
        else
            worker = new TFilterMailboxObj(lines, true, false);
        const TRun run = RunToEnd(worker);
        QCOMPARE(run.Events, events);
        QCOMPARE(run.Removed, removed);
        QCOMPARE(run.Notes, notes);
    }
};

QTEST_GUILESS_MAIN(TestCheckFilters)
#include "tst_checkfilters.moc"
