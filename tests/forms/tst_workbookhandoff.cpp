// Export To Excel's hand-off of the new workbook to the desktop, with
// stand-ins for LibreOffice (`soffice`) and the desktop's opener (`xdg-open`)
// that take the file, fail, or are missing. Whenever nothing takes the
// workbook, one information box tells where it is.

#include "common/uDataConst.h"
#include "forms/uWorkbookHandOff.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "support/uGuiTestSupport.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

using namespace GuiTest;

namespace {

// An opener that writes its name and arguments to the log, waits, and ends
// with the given status; no opener at all for an empty script.
void MakeOpener(const QTemporaryDir &dir, const char *name, const QString &body)
{
    if (body.isEmpty())
        return;
    QFile script(dir.filePath(QString::fromLatin1(name)));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho %1 \"$@\" >> '%2'\n%3\n")
                     .arg(QString::fromLatin1(name), dir.filePath(QStringLiteral("log")), body)
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList LogOf(const QTemporaryDir &dir)
{
    QFile log(dir.filePath(QStringLiteral("log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

class TestWorkbookHandOff : public QObject
{
    Q_OBJECT

    QByteArray FPath;

private slots:
    void initTestCase()
    {
        FPath = qgetenv("PATH");
        SetHandOffPatience(300);
    }
    void init()
    {
        StartProgram();
        InstallDesktopWorkbookHandOff();
    }
    void cleanup()
    {
        qputenv("PATH", FPath);
        SetWorkbookHandOff(nullptr);
        StopProgram();
    }

    void handOff_data()
    {
        QTest::addColumn<QString>("soffice");
        QTest::addColumn<QString>("xdgOpen");
        QTest::addColumn<QStringList>("called");
        QTest::addColumn<bool>("box");
        const QString ok = QStringLiteral("exit 0");
        const QString fails = QStringLiteral("exit 1");
        const QString noMethod = QStringLiteral("echo 'xdg-open: no method available for opening' >&2; exit 3");
        const QString keepsRunning = QStringLiteral("/bin/sleep 1");
        QTest::newRow("LibreOffice takes it") << ok << noMethod << QStringList{"soffice"} << false;
        QTest::newRow("LibreOffice keeps it open") << keepsRunning << noMethod << QStringList{"soffice"} << false;
        QTest::newRow("LibreOffice fails, the desktop takes it")
            << fails << ok << QStringList{"soffice", "xdg-open"} << false;
        QTest::newRow("LibreOffice fails, no method on the desktop")
            << fails << noMethod << QStringList{"soffice", "xdg-open"} << true;
        QTest::newRow("no LibreOffice, no method on the desktop")
            << QString() << noMethod << QStringList{"xdg-open"} << true;
        QTest::newRow("no LibreOffice, the desktop takes it") << QString() << ok << QStringList{"xdg-open"} << false;
        QTest::newRow("LibreOffice fails, no desktop opener") << fails << QString() << QStringList{"soffice"} << true;
    }
    void handOff()
    {
        QFETCH(QString, soffice);
        QFETCH(QString, xdgOpen);
        QFETCH(QStringList, called);
        QFETCH(bool, box);
        QTemporaryDir dir;
        MakeOpener(dir, "soffice", soffice);
        MakeOpener(dir, "xdg-open", xdgOpen);
        qputenv("PATH", dir.path().toLocal8Bit());

        SetLines({"a@b.c"});
        std::shared_ptr<TSeen> seen = box ? AnswerNextBox(QMessageBox::Ok) : std::make_shared<TSeen>();
        Child<QAction>(FmMain, "actExportToExcel")->trigger();
        // Every opener has had its say once the last one ended or kept running past the patience.
        QTRY_COMPARE_WITH_TIMEOUT(LogOf(dir).size(), called.size(), 10000);
        if (box) {
            QTRY_VERIFY_WITH_TIMEOUT(seen->Answered, 10000);
        } else {
            QTest::qWait(1500);
            QVERIFY(!QApplication::activeModalWidget());
        }

        QStringList programs;
        QString handed;
        for (const QString &line : LogOf(dir)) {
            programs << line.section(u' ', 0, 0);
            handed = line.section(u' ', -1);
        }
        QCOMPARE(programs, called);
        if (called.first() == u"soffice")
            QCOMPARE(LogOf(dir).first().section(u' ', 1, 2), QStringLiteral("--calc -n"));
        if (box) {
            // The box names a workbook beside the one handed over, still there.
            QCOMPARE(seen->Title, DataConst::AppName);
            QCOMPARE(seen->Icon, QMessageBox::Information);
            const QString named = seen->Text.section(u'"', 1, 1);
            QCOMPARE(QFileInfo(named).absolutePath(), QFileInfo(handed).absolutePath());
            QVERIFY(QFile::exists(named));
        }
        QDir(QFileInfo(handed).absolutePath()).removeRecursively();
    }
};

SORVANTA_GUI_TEST_MAIN(TestWorkbookHandOff)
#include "tst_workbookhandoff.moc"
