// Starting again with huge-page allocations: the program starts again where
// huge pages come only when asked, and gives GLIBC_TUNABLES back the value it
// had, also to the programs it starts; a huge-page tunable the user gave is
// left alone, and a mark of a start again inherited from elsewhere is dropped
// unread.

#include <QFile>
#include <QProcess>
#include <QtTest>

class TTestLargeMemory : public QObject
{
    Q_OBJECT

private slots:
    void startAgain_data()
    {
        QTest::addColumn<QString>("given");  // "(none)": not set
        QTest::addColumn<QString>("mark");   // a SORVANTA_TUNABLES_BEFORE already there, "(none)": not set
        QTest::addColumn<bool>("startedAgain");
        QTest::addColumn<QString>("after");
        // Only where huge pages come when asked does the program start again.
        QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        const bool again = mode.open(QIODevice::ReadOnly) && mode.readAll().contains("[madvise]");
        const QString other = QStringLiteral("glibc.malloc.tcache_count=7");
        const QString none = QStringLiteral("(none)");
        QTest::newRow("not set") << none << none << again << none;
        QTest::newRow("set, empty") << "" << none << again << "";
        QTest::newRow("another tunable") << other << none << again << other;
        QTest::newRow("huge pages off by the user") << "glibc.malloc.hugetlb=0" << none << false
                                                    << "glibc.malloc.hugetlb=0";
        QTest::newRow("huge pages on by the user") << "glibc.malloc.hugetlb=1" << none << false
                                                   << "glibc.malloc.hugetlb=1";
        // A mark inherited from elsewhere: the old form, another process's,
        // one cut short, one saying nothing was set.
        QTest::newRow("stale mark of the old form") << other << "-" << again << other;
        QTest::newRow("stale mark of another process") << other << "1=glibc.malloc.hugetlb=1" << again << other;
        QTest::newRow("stale mark, not set before") << none << "1-" << again << none;
        QTest::newRow("stale mark, digits only") << other << "12345" << again << other;
        QTest::newRow("stale mark, huge pages off by the user")
            << "glibc.malloc.hugetlb=0" << "1-" << false << "glibc.malloc.hugetlb=0";
    }
    void startAgain()
    {
        QFETCH(QString, given);
        QFETCH(QString, mark);
        QFETCH(bool, startedAgain);
        QFETCH(QString, after);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("GLIBC_TUNABLES"));
        env.remove(QStringLiteral("SORVANTA_TUNABLES_BEFORE"));
        if (given != u"(none)")
            env.insert(QStringLiteral("GLIBC_TUNABLES"), given);
        if (mark != u"(none)")
            env.insert(QStringLiteral("SORVANTA_TUNABLES_BEFORE"), mark);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(SORVANTA_PROBE), {});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QString output = QString::fromUtf8(probe.readAllStandardOutput());
        // The program it starts gets the user's own GLIBC_TUNABLES and no mark.
        QCOMPARE(output, QStringLiteral("again=%1\nnow=%2\nchild=%2\nmark=(none)\n")
                             .arg(startedAgain ? "yes" : "no", after));
    }
};

QTEST_GUILESS_MAIN(TTestLargeMemory)
#include "tst_largememory.moc"
