// The three filter commands driven from the main window, with real workers,
// the progress and result windows, and the Delete Emails dialog.

#include "common/uDataConst.h"
#include "forms/uAddressList.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "forms/uTextArea.h"
#include "uGuiTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolBar>

using namespace GuiTest;

namespace {

QStringList ResultLines()
{
    const QString text = FmInvalidEmails->mmoInvalideEmails->PlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

// Answers the Delete Emails dialog: fill the boxes, pick a radio button, then OK or Cancel.
std::shared_ptr<TSeen> AnswerDeleteEmails(const QString &include, const QString &exclude, bool pickExclude,
                                          bool ok)
{
    return AnswerNextModal([=](QWidget *w) {
        auto *dialog = qobject_cast<TFmDeleteEmails *>(w);
        QVERIFY(dialog);
        QVERIFY(dialog->rbInclude->isChecked());
        QVERIFY(dialog->edtInclude->text().isEmpty() && dialog->edtExclude->text().isEmpty());
        dialog->edtInclude->setText(include);
        dialog->edtExclude->setText(exclude);
        (pickExclude ? dialog->rbExclude : dialog->rbInclude)->setChecked(true);
        (ok ? dialog->btnOK : dialog->btnCancel)->click();
    });
}

} // namespace

class TestFilterCommands : public QObject
{
    Q_OBJECT

private slots:
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    void blankListIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("invalid") << "actFilterInvalid";
        QTest::newRow("duplicate") << "actFilterDuplicate";
        QTest::newRow("delete") << "actDeleteEmails";
    }
    void blankListIsRefused()
    {
        QFETCH(QString, command);
        SetLines({"  ", "", "\t"});
        auto seen = AnswerNextBox(QMessageBox::Ok);
        FmMain->findChild<QAction *>(command)->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, QStringLiteral("Email list is blank."));
        QCOMPARE(seen->Title, QStringLiteral("Hint"));
        QCOMPARE(seen->Icon, QMessageBox::Information);
        // Nothing else opened or started.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!FmMain->IsFilterRunning());
        QVERIFY(BarsEnabled());
        QCOMPARE(List()->Count(), 3);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("invalid")
            << "actFilterInvalid" << QStringList{"a@b.com", "", "bad", "c@d.org", "x@y.z "}
            << "Checking Invalid Emails..." << "Invalid Emails" << QStringList{"x@y.z ", "bad", ""}
            << QStringList{"a@b.com", "c@d.org"};
        QTest::newRow("duplicate")
            << "actFilterDuplicate"
            << QStringList{"Ann@Example.com", "bob@example.com", "ann@example.com", "carl@example.com",
                           "ANN@EXAMPLE.COM", "Bob@Example.com"}
            << "Checking Invalid Emails..." << "Duplicate Emails"
            << QStringList{"ann@example.com", "bob@example.com", "Ann@Example.com"}
            << QStringList{"carl@example.com", "ANN@EXAMPLE.COM", "Bob@Example.com"};
        QTest::newRow("nothing removed") << "actFilterInvalid" << QStringList{"a@b.com", "c@d.org"}
                                         << "Checking Invalid Emails..." << "Invalid Emails" << QStringList{}
                                         << QStringList{"a@b.com", "c@d.org"};
    }
    void runs()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, lines);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, left);
        SetLines(lines);
        FmMain->findChild<QAction *>(command)->trigger();
        // Right after the command: the bars and the page are off, the progress window shows.
        QVERIFY(FmMain->IsFilterRunning());
        QVERIFY(BarsDisabled());
        QVERIFY(FmProgress->isVisible());
        QCOMPARE(FmProgress->lblItem->text(), label);
        QVERIFY(FmMain->actFilterInvalid->isEnabled());

        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), left);
        QCOMPARE(FmMain->StatusBar1Panel0->text(), QStringLiteral("Email Count: %1").arg(left.size()));
        QVERIFY(FmInvalidEmails->isVisible());
        QCOMPARE(FmInvalidEmails->windowTitle(), title);
        QCOMPARE(ResultLines(), removed);
        QVERIFY(!FmProgress->isVisible());
        QVERIFY(BarsEnabled());
        QCOMPARE(FmProgress->ProgressBar->maximum(), lines.size());
        QCOMPARE(FmProgress->ProgressBar->value(), lines.size() - 1);
    }

    void aLongRunShowsProgressAndRefusesASecondStart()
    {
        QStringList lines;
        for (int i = 0; i < 200000; ++i)
            lines << (i % 2 ? QStringLiteral("u%1@x.y").arg(i) : QStringLiteral("bad %1").arg(i));
        SetLines(lines);
        FmMain->actFilterInvalid->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        // The same command again is refused without a word.
        FmMain->actFilterInvalid->trigger();
        QVERIFY(!QApplication::activeModalWidget());
        // While it runs the count falls and the bar moves.
        QTRY_VERIFY(List()->Count() < lines.size() || !FmMain->IsFilterRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        QCOMPARE(List()->Count(), 100000);
        QCOMPARE(List()->Line(0), QStringLiteral("u1@x.y"));
        QCOMPARE(List()->Line(99999), QStringLiteral("u199999@x.y"));
        QCOMPARE(FmMain->StatusBar1Panel0->text(), QStringLiteral("Email Count: 100000"));
        QCOMPARE(FmInvalidEmails->mmoInvalideEmails->LineCount(), 100000);
        QCOMPARE(FmInvalidEmails->mmoInvalideEmails->LineText(0),
                 QStringLiteral("bad 199998"));
    }

    void deleteEmails_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("pickExclude");
        QTest::addColumn<QStringList>("left");
        const QStringList all{"Sales@alpha.com", "info@shop.net", "", "joe@SALES.example.org", "mary@beta.net"};
        QTest::newRow("include, exclude box ignored")
            << "sales" << "net" << false << QStringList{"info@shop.net", "", "mary@beta.net"};
        QTest::newRow("exclude, include box ignored")
            << "net" << "sales" << true << QStringList{"Sales@alpha.com", "joe@SALES.example.org"};
        QTest::newRow("empty include removes nothing") << "" << "sales" << false << all;
    }
    void deleteEmails()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(bool, pickExclude);
        QFETCH(QStringList, left);
        SetLines({"Sales@alpha.com", "info@shop.net", "", "joe@SALES.example.org", "mary@beta.net"});
        auto seen = AnswerDeleteEmails(include, exclude, pickExclude, true);
        FmMain->actDeleteEmails->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Title, QStringLiteral("Delete Emails"));
        QVERIFY(!FmDeleteEmails);  // freed when the command ends
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), left);
        QCOMPARE(FmInvalidEmails->windowTitle(), QStringLiteral("Deleted Emails"));
        QCOMPARE(FmProgress->lblItem->text(), QStringLiteral("Checking Emails..."));
    }

    void deleteEmailsCancelled()
    {
        SetLines({"a@b.c", "x"});
        auto seen = AnswerDeleteEmails("a", "", false, false);
        FmMain->actDeleteEmails->trigger();
        QVERIFY(seen->Answered);
        QVERIFY(!FmMain->IsFilterRunning());
        QVERIFY(BarsEnabled());
        QCOMPARE(List()->Count(), 2);
        QVERIFY(!FmInvalidEmails->isVisible());
    }

    void deleteEmailsDialogKeys()
    {
        TFmDeleteEmails dialog(FmMain);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dialog.size(), QSize(415, 204));

        // Entering a box checks its radio button; checking the other one afterwards counts.
        dialog.edtExclude->setFocus();
        QTRY_VERIFY(dialog.rbExclude->isChecked());
        dialog.rbInclude->setChecked(true);
        QVERIFY(!dialog.rbExclude->isChecked());

        // Tab from the include box enters the exclude box on its way to OK.
        dialog.edtInclude->setFocus();
        QTRY_VERIFY(dialog.rbInclude->isChecked());
        QTest::keyClick(dialog.edtInclude, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.edtExclude));
        QVERIFY(dialog.rbExclude->isChecked());
        QTest::keyClick(dialog.edtExclude, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.btnOK));

        // Neither Enter nor Escape ends the dialog.
        QTest::keyClick(dialog.edtExclude, Qt::Key_Return);
        QTest::keyClick(dialog.edtExclude, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

SORVANTA_GUI_TEST_MAIN(TestFilterCommands)
#include "tst_filtercommands.moc"
