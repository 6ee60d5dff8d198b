// Starting again with huge-page allocations: the program starts again where
// huge pages come only when asked, and gives GLIBC_TUNABLES back the value it
// had; a huge-page tunable the user gave is left alone.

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
        QTest::addColumn<bool>("startedAgain");
        QTest::addColumn<QString>("after");
        // Only where huge pages come when asked does the program start again.
        QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        const bool again = mode.open(QIODevice::ReadOnly) && mode.readAll().contains("[madvise]");
        const QString other = QStringLiteral("glibc.malloc.tcache_count=7");
        QTest::newRow("not set") << "(none)" << again << "(none)";
        QTest::newRow("set, empty") << "" << again << "";
        QTest::newRow("another tunable") << other << again << other;
        QTest::newRow("huge pages off by the user") << "glibc.malloc.hugetlb=0" << false << "glibc.malloc.hugetlb=0";
        QTest::newRow("huge pages on by the user") << "glibc.malloc.hugetlb=1" << false << "glibc.malloc.hugetlb=1";
    }
    void startAgain()
    {
        QFETCH(QString, given);
        QFETCH(bool, startedAgain);
        QFETCH(QString, after);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("GLIBC_TUNABLES"));
        if (given != u"(none)")
            env.insert(QStringLiteral("GLIBC_TUNABLES"), given);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(SORVANTA_PROBE), {});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QString output = QString::fromUtf8(probe.readAllStandardOutput());
        QCOMPARE(output, QStringLiteral("again=%1\nnow=%2\n").arg(startedAgain ? "yes" : "no", after));
    }
};

QTEST_GUILESS_MAIN(TTestLargeMemory)
#include "tst_largememory.moc"
