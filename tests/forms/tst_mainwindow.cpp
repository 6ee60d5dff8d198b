// The main window as a user meets it: start state, command list, both bars,
// shortcuts, Clear, closing, About and Home Page, and the error report.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "forms/uAddressList.h"
#include "forms/uTextArea.h"
#include "forms/uFmAbout.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "uGuiTestSupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using namespace GuiTest;

class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl &url) { Urls << url; }
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    void startState()
    {
        QCOMPARE(FmMain->windowTitle(), QStringLiteral("Sorvanta"));
        QVERIFY(FmProgress && !FmProgress->isVisible());
        QVERIFY(FmInvalidEmails && !FmInvalidEmails->isVisible());
        QVERIFY(FmImportFromExcel && !FmImportFromExcel->isVisible());
        QVERIFY(FmDeleteEmails && !FmDeleteEmails->isVisible());
        QCOMPARE(Child<QTabWidget>(FmMain, "PageControl1")->count(), 1);
        QCOMPARE(Child<QTabWidget>(FmMain, "PageControl1")->tabText(0), QStringLiteral("Emails"));
        QCOMPARE(Child<TTextArea>(FmMain, "mmoEmails")->wrapMode(), QsciScintilla::WrapNone);
        // No count until the list first changes; then always the count.
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QString());
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_A);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 1"));
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_Backspace);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 0"));
    }

    void commandList()
    {
        const struct { const char *name, *category, *caption, *hint; int image; } table[] = {
            {"actImportFromText", "File", "Import From Text", "Import emails from text file", 6},
            {"actImportFromExcel", "File", "Import From Excel", "Import emails from excel file", 7},
            {"actFilterInvalid", "Filter", "Filter Invalid Emails", "Delete invalid emails", 2},
            {"actFilterDuplicate", "Filter", "Filter Duplicate Emails", "Delete duplicate emails", 3},
            {"actExportToText", "File", "Export To Text", "Export emails to text file", 5},
            {"actExportToExcel", "File", "Export To Excel", "Export To Excel", 8},
            {"actHomePage", "Help", "Home Page", "http://www.sorvanta.example", 0},
            {"actAbout", "Help", "About", "About Us", 1},
            {"actExit", "File", "Exit", "Exit", 9},
            {"actClear", "File", "Clear", "Clear email list", 10},
            {"actDeleteEmails", "Filter", "Delete Emails", "Delete Emails", 11},
        };
        const QList<QAction *> actions = FmMain->actions();
        QCOMPARE(actions.size(), int(std::size(table)));
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), QString::fromLatin1(table[i].name));
            QCOMPARE(actions[i]->property("category").toString(), QString::fromLatin1(table[i].category));
            QCOMPARE(actions[i]->text(), QString::fromLatin1(table[i].caption));
            QCOMPARE(actions[i]->toolTip(), QString::fromLatin1(table[i].hint));
            QCOMPARE(actions[i]->property("imageIndex").toInt(), table[i].image);
            QVERIFY(!actions[i]->icon().pixmap(16, 16).isNull());
            QVERIFY(actions[i]->isEnabled());
        }
        QCOMPARE(Child<QAction>(FmMain, "actImportFromText")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QVERIFY(Child<QAction>(FmMain, "actImportFromExcel")->shortcut().isEmpty());
    }

    void menuBar()
    {
        QStringList seen;
        for (QAction *menuAction : Child<QMenuBar>(FmMain, "ActionMainMenuBar1")->actions()) {
            QStringList items;
            for (QAction *item : menuAction->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            seen << menuAction->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        const QString ctrlO = QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText);
        QCOMPARE(seen, (QStringList{
                           "&File: &Import From Text\t" + ctrlO + ", I&mport From Excel\t" + ctrlO
                               + ", -, &Export To Text, E&xport To Excel, -, &Clear, -, Exi&t",
                           "F&ilter: &Filter Invalid Emails, F&ilter Duplicate Emails, &Delete Emails...",
                           "&Help: &Home Page, &About",
                       }));
    }

    void toolBar()
    {
        QStringList seen;
        for (QAction *action : Child<QToolBar>(FmMain, "ActionToolBar1")->actions()) {
            if (action->isSeparator()) {
                seen << QStringLiteral("-");
                continue;
            }
            auto *button = qobject_cast<QToolButton *>(Child<QToolBar>(FmMain, "ActionToolBar1")->widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            seen << button->property("itemCaption").toString();
        }
        QCOMPARE(seen, (QStringList{"&Import From Text", "I&mport From Excel", "-", "&Clear", "-",
                                    "&Delete Emails", "&Filter Invalid Emails", "Fi&lter Duplicate Emails", "-",
                                    "&Export To Text", "E&xport To Excel", "-", "&Home Page", "&About",
                                    "Exi&t"}));
    }

    void ctrlORunsImportFromText()
    {
        auto seen = AnswerNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->ObjectName, QStringLiteral("dlgImportFromText"));
        // Also from the result window, and while the bars are disabled.
        FmInvalidEmails->show();
        QVERIFY(QTest::qWaitForWindowExposed(FmInvalidEmails));
        Child<QToolBar>(FmMain, "ActionToolBar1")->setEnabled(false);
        Child<QMenuBar>(FmMain, "ActionMainMenuBar1")->setEnabled(false);
        seen = AnswerNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        QTest::keyClick(Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails"), Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->ObjectName, QStringLiteral("dlgImportFromText"));
    }

    // The menu accelerators reach the menu bar from the list; the list's
    // editor keeps none of them for itself.
    void menuAcceleratorsFromTheList_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << "mnuFile";
        QTest::newRow("Alt+I") << int(Qt::Key_I) << "mnuFilter";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << "mnuHelp";
    }
    void menuAcceleratorsFromTheList()
    {
        QFETCH(int, key);
        QFETCH(QString, menu);
        Child<TTextArea>(FmMain, "mmoEmails")->setFocus();
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
        QApplication::activePopupWidget()->close();
        QCOMPARE(List()->Text(), QString());
    }

    void clear_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("countAfter");
        QTest::newRow("No keeps the list") << int(QMessageBox::No) << 2;
        QTest::newRow("Yes empties it") << int(QMessageBox::Yes) << 0;
    }
    void clear()
    {
        QFETCH(int, answer);
        QFETCH(int, countAfter);
        FmMain->AddressList()->Append(QStringLiteral("a\r\nb"));
        auto seen = AnswerNextBox(QMessageBox::StandardButton(answer));
        Child<QAction>(FmMain, "actClear")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, QStringLiteral("Confirm Clear?"));
        QCOMPARE(seen->Title, QStringLiteral("Hint"));
        QCOMPARE(seen->Icon, QMessageBox::Question);
        QCOMPARE(FmMain->AddressList()->Count(), countAfter);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: %1").arg(countAfter));
    }

    // Clear on a list that never changed shows the count as well.
    void clearOnAFreshList()
    {
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QString());
        auto seen = AnswerNextBox(QMessageBox::Yes);
        Child<QAction>(FmMain, "actClear")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 0"));
    }

    void closeAsks()
    {
        FmMain->AddressList()->Append(QStringLiteral("keep@me.com"));
        auto seen = AnswerNextBox(QMessageBox::No);
        Child<QAction>(FmMain, "actExit")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, QStringLiteral("Confirm Close?"));
        QCOMPARE(seen->Icon, QMessageBox::Question);
        QVERIFY(FmMain->isVisible());
        QCOMPARE(FmMain->AddressList()->Count(), 1);

        seen = AnswerNextBox(QMessageBox::Yes);
        FmMain->close();
        QVERIFY(seen->Answered);
        QVERIFY(!FmMain->isVisible());
    }

    void aboutAndHomePage()
    {
        TUrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "Open");

        Child<QAction>(FmMain, "actHomePage")->trigger();
        QCOMPARE(catcher.Urls, QList<QUrl>{QUrl(QStringLiteral("http://www.sorvanta.example?from=sorvantapp"))});

        QPointer<TFmAbout> about;
        auto seen = AnswerNextModal([&](QWidget *w) {
            about = qobject_cast<TFmAbout *>(w);
            QVERIFY(about);
            QCOMPARE(Child<QLabel>(about, "lblHomepage")->text(), QStringLiteral("http://www.sorvanta.example"));
            QCOMPARE(Child<QLabel>(about, "lblEmail")->text(), QStringLiteral("support@sorvanta.example"));
            QTest::mouseClick(Child<QLabel>(about, "lblHomepage"), Qt::LeftButton);
            QTest::mouseClick(Child<QLabel>(about, "lblEmail"), Qt::LeftButton);
            QVERIFY(about->isVisible());  // the links leave the window open
            Child<QPushButton>(about, "btnOK")->click();
        });
        Child<QAction>(FmMain, "actAbout")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Title, QStringLiteral("About"));
        QVERIFY(about.isNull());  // freed when the command ends
        QCOMPARE(catcher.Urls.size(), 3);
        QCOMPARE(catcher.Urls[1], QUrl(QStringLiteral("http://www.sorvanta.example?from=sorvantapp")));
        QCOMPARE(catcher.Urls[2], QUrl(QStringLiteral("mailto:support@sorvanta.example")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }

    void errorReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a period") << "Stream write error" << "Stream write error.";
        QTest::newRow("period stays") << "Done." << "Done.";
        QTest::newRow("comma stays") << "odd," << "odd,";
        QTest::newRow("slash gets one") << "a/b/" << "a/b/.";
    }
    void errorReport()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        auto seen = AnswerNextBox(QMessageBox::Ok);
        TApplication::RunGuarded([&] { throw ESorvantaError(message); });
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, shown);
        QCOMPARE(seen->Icon, QMessageBox::Critical);
        // The executable's name up to its first ".", the rest after the first letter lower-cased.
        QCOMPARE(seen->Title, QStringLiteral("test_mainwindow"));
    }
};

SORVANTA_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
