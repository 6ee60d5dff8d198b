// Faults around the main window: a file that changes under the open dialog,
// closing the program in the middle of a long filter run, and a failure of a
// filter's handler halfway through a run. (A full disk on export is covered
// by the text file tests.)

#include "common/uDataConst.h"
#include "filters/uEmailFilterObj.h"
#include "textarea/uAddressList.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "textarea/uTextArea.h"
#include "support/uGuiTestSupport.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>

#include <stdexcept>

using namespace GuiTest;

namespace {

// n lines that are no addresses, each different.
QStringList InvalidLines(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("bad %1").arg(i);
    return lines;
}

QString CountText(int count)
{
    return DataConst::EmailCountFormat.arg(count);
}

}  // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    // The dialog has checked the file, then the file goes away or becomes a
    // folder before the program reads it.
    void importedFileChangesUnderTheDialog_data()
    {
        QTest::addColumn<bool>("becomesFolder");
        QTest::newRow("file vanishes") << false;
        QTest::newRow("file replaced by a folder") << true;
    }
    void importedFileChangesUnderTheDialog()
    {
        QFETCH(bool, becomesFolder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("new1@x.y\r\nnew2@x.y\r\n");
        }
        SetLines({QStringLiteral("kept1@x.y"), QStringLiteral("kept2@x.y")});
        const QString before = List()->Text();

        auto report = std::make_shared<std::shared_ptr<TSeen>>();
        auto dialogSeen = ChooseFile(FmMain->ImportFromTextDialog(), path, [=](QFileDialog *dialog) {
            // The file changes once the dialog has found it there, just before the program reads it.
            connect(
                dialog, &QFileDialog::filesSelected, dialog,
                [=] {
                    QVERIFY(QFile::remove(path));
                    if (becomesFolder)
                        QVERIFY(QDir().mkdir(path));
                },
                Qt::SingleShotConnection);
            *report = AnswerNextBox(QMessageBox::Ok);
        });
        Child<QAction>(FmMain, "actImportFromText")->trigger();

        QVERIFY(dialogSeen->Answered);
        QVERIFY(*report);
        QTRY_VERIFY((*report)->Answered);
        QCOMPARE((*report)->ObjectName, QStringLiteral("ErrorReport"));
        QCOMPARE((*report)->Icon, QMessageBox::Critical);
        QVERIFY2(
            (*report)->Text.startsWith(QStringLiteral("Cannot open file \"%1\".").arg(QDir::toNativeSeparators(path))),
            qPrintable((*report)->Text));
        QCOMPARE(List()->Text(), before);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), CountText(2));
        QVERIFY(BarsEnabled());
    }

    // Closing the program while a run over a million lines is under way ends
    // the run with the program: the close itself returns at once, and nothing
    // reaches the closed window afterwards.
    void closingDuringARunEndsIt()
    {
        QStringList lines;
        lines.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            lines << (i % 3 ? QStringLiteral("a%1@x.y").arg(i) : QStringLiteral("bad %1").arg(i));
        SetLines(lines);
        lines.clear();
        QCOMPARE(List()->Count(), 1000000);

        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        // well under way: lines are going, the run is not over
        QTRY_VERIFY_WITH_TIMEOUT(List()->Count() < 1000000 || !FmMain->IsFilterRunning(), 60000);
        QVERIFY(FmMain->IsFilterRunning());

        auto seen = AnswerNextBox(QMessageBox::Yes);
        QElapsedTimer clock;
        clock.start();
        FmMain->close();
        const qint64 closeMs = clock.elapsed();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, DataConst::ConfirmClose);
        QVERIFY(!FmMain->isVisible());
        // A hang check with a generous bound: the close normally takes well under a second.
        qInfo("closing during the run took %lld ms", closeMs);
        QVERIFY2(closeMs < 5000, qPrintable(QStringLiteral("closing took %1 ms").arg(closeMs)));

        // Nothing reaches the closed window afterwards, and it can be freed.
        const QString text = List()->Text();
        const int count = List()->Count();
        QTest::qWait(100);
        QCOMPARE(List()->Text(), text);
        QCOMPARE(List()->Count(), count);
    }

    // The window's own run, whose progress handler fails halfway through (the progress
    // bar's change throws): the run ends there, the failure is reported, the lines
    // reported before it are gone and no other line is, and the window is usable again.
    void windowRunFailsHalfwayThrough_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("failAt");  // the bar fails at the first position it shows from here
        QTest::newRow("first line") << 100 << 1;
        QTest::newRow("halfway") << 100 << 50;
        QTest::newRow("halfway, many rounds") << 200000 << 100000;
    }
    void windowRunFailsHalfwayThrough()
    {
        QFETCH(int, lines);
        QFETCH(int, failAt);
        const QStringList all = InvalidLines(lines);
        SetLines(all);
        // The bar is given a position once per pixel it can move: it fails
        // at the first one it is given from failAt on.
        bool thrown = false;
        const auto connection = connect(Child<QProgressBar>(FmProgress, "ProgressBar"), &QProgressBar::valueChanged,
                                        FmMain, [&](int value) {
                                            if (value >= failAt && !thrown) {
                                                thrown = true;
                                                failAt = value;
                                                throw std::runtime_error("progress failed");
                                            }
                                        });
        auto report = AnswerNextBox(QMessageBox::Ok);
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        disconnect(connection);
        QVERIFY(thrown);
        // the failure reaches the error report, with the window usable behind it
        QTRY_VERIFY(report->Answered);
        QCOMPARE(report->ObjectName, QStringLiteral("ErrorReport"));
        QCOMPARE(report->Text, QStringLiteral("progress failed."));

        // Progress at position k comes before the k+1-th line from the end is tested:
        // the k lines after it are gone, as they were reported before.
        QCOMPARE(List()->Lines(), all.mid(0, lines - failAt));
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), CountText(lines - failAt));
        QVERIFY(BarsEnabled());
        QVERIFY(!FmProgress->isVisible());
        // no list of removed lines for a run that did not end
        QVERIFY(!FmInvalidEmails->isVisible());

        // The next run goes through as usual.
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        QVERIFY(BarsEnabled());
        QCOMPARE(List()->Count(), 0);
        QTRY_VERIFY(FmInvalidEmails->isVisible());
        QCOMPARE(Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->LineCount(), lines - failAt);
    }

    // A handler that fails halfway through a run, with the window's own list as the
    // receiver: the lines reported before the failure are gone, no other line is,
    // the run ends with its terminate notification alone (no final list), the
    // worker frees itself, and the window takes the next run as usual.
    void handlerFailureHalfwayThrough_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("failAt");  // the report that fails, counted from 0
        QTest::newRow("first report") << 50 << 0;
        QTest::newRow("third of five reports") << 5 << 2;
        QTest::newRow("halfway, one round") << 50 << 25;
        // enough reports to span many rounds of delivery before the failure
        QTest::newRow("halfway, many rounds") << 200000 << 100000;
    }
    void handlerFailureHalfwayThrough()
    {
        QFETCH(int, lines);
        QFETCH(int, failAt);
        const QStringList all = InvalidLines(lines);
        SetLines(all);

        auto *worker = new TFilterInValidObj(List()->Lines(), true);
        QPointer<TFilterBaseObj> guard(worker);
        TAddressList *list = List();
        int reports = 0;
        QList<int> reported;
        int terminated = 0;
        bool finalList = false;
        bool eventAfterTerminate = false;
        worker->SetOnExportInvalidEmail([&](int index, const QString &text) {
            eventAfterTerminate = eventAfterTerminate || terminated > 0;
            if (reports == failAt)
                throw std::runtime_error("cannot delete the line");
            QCOMPARE(list->Line(index), text);
            list->Delete(index);
            reported << index;
            ++reports;
        });
        worker->SetOnExportInvalidEmailList([&](const TStringList &) { finalList = true; });
        worker->SetOnDeliveryRound([list] { list->BeginUpdate(); }, [list] { list->EndUpdate(); });
        std::exception_ptr failure;
        worker->SetOnTerminate([&](TFilterBaseObj *sender) {
            ++terminated;
            failure = sender->Failure();
        });
        worker->Start();
        QTRY_VERIFY_WITH_TIMEOUT(terminated > 0, 60000);
        // The worker frees itself after its terminate notification; nothing more arrives.
        QTRY_VERIFY(guard.isNull());
        QTest::qWait(50);

        QCOMPARE(terminated, 1);
        QVERIFY(!eventAfterTerminate);
        QVERIFY(!finalList);
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(failure));
        // The walk goes from the last line up: exactly the last failAt lines are gone.
        QCOMPARE(reports, failAt);
        QList<int> lastLinesUp;
        for (int i = lines - 1; i >= lines - failAt; --i)
            lastLinesUp << i;
        QCOMPARE(reported, lastLinesUp);
        QCOMPARE(List()->Lines(), all.mid(0, lines - failAt));
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), CountText(lines - failAt));

        // The list is not left inside an edit, and the window's own run still works.
        QVERIFY(BarsEnabled());
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        QVERIFY(BarsEnabled());
        QCOMPARE(List()->Count(), 0);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), CountText(0));
        QTRY_VERIFY(FmInvalidEmails->isVisible());
        QCOMPARE(Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->LineCount(), lines - failAt);
    }
};

SORVANTA_GUI_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
