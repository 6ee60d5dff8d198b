// The main window as a user meets it: start state, command list, both bars,
// shortcuts, Clear, closing, About and Home Page, and the error report.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"
#include "forms/uFmAbout.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "support/uGuiTestSupport.h"

#include <QAccessible>
#include <QStyle>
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

#include <cmath>

using namespace GuiTest;
using namespace Qt::StringLiterals;

// Stands in for the desktop's browser and mail program: once registered with QDesktopServices for
// a scheme, it is handed each URL of that scheme that the program opens and notes it in place of a
// launch.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order of opening, repeats included, so a test can compare the whole sequence and not
    // only which links were used.
    QList<QUrl> Urls;
public slots:
    // Has to stay a slot with this name and parameter: setUrlHandler is given the name as a string
    // and calls it through the meta-object.
    void Open(const QUrl &url) { Urls << url; }
};

// Qt Test runs init() and cleanup() around each test function and around each row of its data, so
// no case sees the list, labels or windows of the one before. Tests reach widgets through Child by
// object name. Where a command opens a modal window, the answer is arranged with AnswerNextModal
// or AnswerNextBox before the command is triggered, because the modal loop keeps control until the
// window closes; the returned record then tells what was shown.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { StartProgram(); }
    // Runs after a failed check too, since QCOMPARE and QVERIFY merely return from the test
    // function.
    void cleanup() { StopProgram(); }

    void startState()
    {
        QCOMPARE(FmMain->windowTitle(), QStringLiteral("Sorvanta"));
        // The pointer is tested before it is used, so a window that was not created fails the
        // check instead of crashing the test program. The same holds for the three below.
        QVERIFY(FmProgress && !FmProgress->isVisible());
        QVERIFY(FmInvalidEmails && !FmInvalidEmails->isVisible());
        QVERIFY(FmImportFromExcel && !FmImportFromExcel->isVisible());
        QVERIFY(FmDeleteEmails && !FmDeleteEmails->isVisible());
        QCOMPARE(Child<QTabWidget>(FmMain, "PageControl1")->count(), 1);
        QCOMPARE(Child<QTabWidget>(FmMain, "PageControl1")->tabText(0), QStringLiteral("Emails"));
        QCOMPARE(Child<TTextArea>(FmMain, "mmoEmails")->wrapMode(), QsciScintilla::WrapNone);
        // No count until the list first changes; then always the count.
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QString());
        // One typed letter makes one line, so the label goes from blank to 1. Backspace then
        // empties the list again, and the label must read 0 and not return to blank.
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_A);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 1"));
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_Backspace);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 0"));
    }

    // What a user types first goes to the list.
    void firstKeysGoToTheList()
    {
        // Activation is asynchronous, and Qt reports no focus widget while none of its windows is
        // active, so the test waits for the window first and for the focus after it.
        FmMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FmMain));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Child<TTextArea>(FmMain, "mmoEmails")));
        // The keys go to whatever holds the focus, not to the editor by name: a start with the
        // focus elsewhere would leave the list empty and fail the next check.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ann@example.com"));
        QCOMPARE(List()->Text(), QStringLiteral("ann@example.com"));
    }

    // Every command can be reached from the keyboard: Clear from the File
    // menu, Delete Emails from the Filter menu (whose D it shares with Filter
    // Dead Domains: the second D reaches it, Return runs it).
    void clearAndDeleteEmailsFromTheMenus_data()
    {
        QTest::addColumn<int>("menuKey");
        QTest::addColumn<QList<int>>("itemKeys");
        // Holds the text of a message box or the object name of a form, whichever the row's
        // command opens.
        QTest::addColumn<QString>("opens");
        // C marks a single item of the File menu, so one key press runs it, without the Return
        // that the Filter row needs.
        QTest::newRow("File, Clear") << int(Qt::Key_F) << QList<int>{Qt::Key_C} << "Confirm Clear?";
        QTest::newRow("Filter, Delete Emails")
            << int(Qt::Key_I) << QList<int>{Qt::Key_D, Qt::Key_D, Qt::Key_Return} << "FmDeleteEmails";
    }
    void clearAndDeleteEmailsFromTheMenus()
    {
        QFETCH(int, menuKey);
        QFETCH(QList<int>, itemKeys);
        QFETCH(QString, opens);
        SetLines({"a@b.c"});
        // One answer serves both rows: Clear asks through a message box, which gets No, and the
        // other command opens a form, which gets Cancel. Either way the window must be closed
        // here, or its modal loop would not end.
        auto seen = AnswerNextModal([](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->button(QMessageBox::No)->click();
            else
                Child<QPushButton>(w, "btnCancel")->click();
        });
        // Sent to the editor, where a user's keys arrive, so the row also shows that the editor
        // lets the Alt key through to the menu bar.
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key(menuKey), Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        // The popup is looked up afresh for each key, as the one that is open may change between
        // two presses.
        for (const int key : itemKeys)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(key));
        QTRY_VERIFY(seen->Answered);
        // A message box is known by its text and a form, which has none recorded, by its object
        // name: the first row compares "Confirm Clear?", the second "FmDeleteEmails".
        QCOMPARE(seen->Text.isEmpty() ? seen->ObjectName : seen->Text, opens);
        // Both commands were refused, so the one line set above must still be there.
        QCOMPARE(List()->Lines(), QStringList{"a@b.c"});
    }

    // The bars keep their light colour under a dark colour scheme: their
    // titles must stay dark enough to read on it.
    void menuBarReadsUnderADarkPalette()
    {
        // init() has already built the windows under the normal palette. They are taken down and
        // built again further on, so that they meet the dark colours from their start.
        StopProgram();
        const QPalette lightPalette = QApplication::palette();
        const QString lightStyle = QApplication::style()->name();
        // The style is set before the palette because changing the style puts the application's
        // palette back to its default, which would undo the dark colours. The restoring at the end
        // keeps the same order.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(53, 53, 53));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(35, 35, 35));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(53, 53, 53));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(dark);
        StartProgram();

        auto *bar = Child<QMenuBar>(FmMain, "ActionMainMenuBar1");
        const QImage image = bar->grab().toImage();
        // The area of the first title alone, in the bar's own coordinates, which are those of the
        // grabbed image as well.
        const QRect title = bar->actionGeometry(bar->actions().first());
        // The bar's colour beside the last title, the text's as the pixel
        // of the title that stands out most from it.
        const QColor background = image.pixelColor(image.width() - 3, image.height() / 2);
        // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted
        // by how bright the eye finds it. The weights add up to 1, so black gives 0 and white
        // gives 1.
        auto luminance = [](const QColor &c) {
            auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // The lighter colour goes on top whatever the order of the arguments, so the ratio runs
        // from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
        auto contrast = [&](const QColor &a, const QColor &b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        // 1 is the lowest ratio there is, so a title whose pixels all equal the background leaves
        // it at 1 and fails below.
        double best = 1;
        // The bounds are inclusive because QRect's bottom() and right() are the last row and
        // column inside the rectangle, not the ones after it.
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), background));
        // Checked before the contrast, since a bar that had turned dark with white text would pass
        // the contrast check and still be wrong.
        QCOMPARE(background, QColor(247, 246, 238));
        // 4.5 is the WCAG minimum for text of normal size. On this background, whose luminance is
        // about 0.92, white text reaches only about 1.05 / 0.97 = 1.08, while black reaches about
        // 0.97 / 0.05 = 19.
        QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("contrast %1 : 1").arg(best)));

        StopProgram();
        QApplication::setStyle(lightStyle);
        QApplication::setPalette(lightPalette);
        // Leaves a program running, as init() did, for cleanup() to stop.
        StartProgram();
    }

    void commandList()
    {
        // One row for each action of the main window, in the order in which the window holds them.
        // Rows are matched by position, so a new command needs its row at the same place as its
        // action.
        const struct
        {
            const char *name, *category, *caption, *hint;
            int image;
        } table[] = {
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
            {"actImportFromCsv", "File", "Import From CSV", "Import emails from one column of a CSV file", 12},
            {"actDeleteListed", "Filter", "Delete Emails Listed In File",
             "Delete the emails that another list holds (unsubscribed, bounced)", 13},
            {"actFilterMalformed", "Filter", "Filter Malformed Emails",
             "Delete lines that are not e-mail addresses by the Internet standard", 14},
            {"actExtractEmails", "Filter", "Extract Emails", "Keep only the e-mail addresses found in each line", 15},
            {"actFilterDeadDomains", "Filter", "Filter Dead Domains",
             "Delete the addresses whose domain cannot receive mail (asks your DNS server)", 16},
            {"actFilterRoleAccounts", "Filter", "Filter Role Accounts",
             "Delete addresses of a function, not a person (info@, sales@, noreply@)", 17},
            {"actFilterDisposableDomains", "Filter", "Filter Disposable Domains",
             "Delete addresses at throwaway mail services", 18},
            {"actFilterLookalikeDomains", "Filter", "Filter Look-alike Domains",
             "Delete addresses whose domain imitates another with look-alike or invisible characters", 19},
            {"actFixDomainTypos", "Filter", "Fix Domain Typos",
             "Correct misspelt domains of well-known mail providers (gmial.com, hotmail.con)", 20},
            {"actFilterDuplicateMailboxes", "Filter", "Filter Duplicate Mailboxes",
             "Delete addresses that name the same mailbox as a later line", 21},
            {"actUndo", "Edit", "Undo", "Undo the last change of the list", 30},
            {"actRedo", "Edit", "Redo", "Redo the change undone last", 31},
        };
        const QList<QAction *> actions = FmMain->actions();
        // The sizes are compared first because the loop indexes the table by the action's
        // position: with one action too many it would read past the end.
        QCOMPARE(actions.size(), int(std::size(table)));
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), QString::fromLatin1(table[i].name));
            QCOMPARE(actions[i]->property("category").toString(), QString::fromLatin1(table[i].category));
            QCOMPARE(actions[i]->text(), QString::fromLatin1(table[i].caption));
            QCOMPARE(actions[i]->toolTip(), QString::fromLatin1(table[i].hint));
            QCOMPARE(actions[i]->property("imageIndex").toInt(), table[i].image);
            // imageIndex is only a number on the action; this shows that a picture really stands
            // behind it at the 16 pixel size.
            QVERIFY(!actions[i]->icon().pixmap(16, 16).isNull());
            // Nothing to undo or redo yet.
            QCOMPARE(actions[i]->isEnabled(), actions[i]->property("category").toString() != u"Edit"_s);
        }
        QCOMPARE(Child<QAction>(FmMain, "actImportFromText")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        // The File menu's text shows Ctrl+O beside this command too, but the action itself holds
        // no shortcut. If both actions had it, Qt would treat the key as ambiguous and run
        // neither.
        QVERIFY(Child<QAction>(FmMain, "actImportFromExcel")->shortcut().isEmpty());
        QCOMPARE(Child<QAction>(FmMain, "actUndo")->shortcuts(), QList<QKeySequence>{QKeySequence(u"Ctrl+Z"_s)});
        // The order counts: Qt takes the first sequence as the primary one, so Ctrl+Shift+Z, which
        // the Edit menu shows, has to come before Ctrl+Y.
        QCOMPARE(Child<QAction>(FmMain, "actRedo")->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(u"Ctrl+Shift+Z"_s), QKeySequence(u"Ctrl+Y"_s)}));
    }

    void menuBar()
    {
        // Each menu is flattened to one string, its title, a colon and its items joined by commas,
        // so a single comparison covers titles, order, separators and accelerator letters, and a
        // failure prints the whole menu.
        QStringList seen;
        for (QAction *menuAction : Child<QMenuBar>(FmMain, "ActionMainMenuBar1")->actions()) {
            QStringList items;
            for (QAction *item : menuAction->menu()->actions()) {
                // Separators have no text of their own; the dash keeps their place visible in the
                // string.
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
                if (item->menu()) {
                    QStringList subItems;
                    for (QAction *subItem : item->menu()->actions())
                        subItems << subItem->text();
                    // The last entry is the submenu's own title, added just above, so its items
                    // end up in brackets behind it, as in "Check &Addresses [Filter &Role
                    // Accounts, ...]".
                    items.last() += QStringLiteral(" [") + subItems.join(QStringLiteral(", ")) + u']';
                }
            }
            seen << menuAction->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        // Taken in native form because the menu's text is: platforms write the same key
        // differently, and a literal "Ctrl+O" would not match on macOS.
        const QString ctrlO = QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText);
        QCOMPARE(seen, (QStringList{
                           "&File: &Import From Text\t" + ctrlO + ", I&mport From Excel\t" + ctrlO
                               + ", Import From CS&V, -, &Export To Text, E&xport To Excel, -, &Clear, -, Exi&t",
                           "&Edit: &Undo\t" + QKeySequence(QStringLiteral("Ctrl+Z")).toString(QKeySequence::NativeText)
                               + ", &Redo\t"
                               + QKeySequence(QStringLiteral("Ctrl+Shift+Z")).toString(QKeySequence::NativeText),
                           "F&ilter: &Filter Invalid Emails, F&ilter Duplicate Emails, Filter &Malformed Emails, "
                           "Filter Dead &Domains..., "
                           "Check &Addresses [Filter &Role Accounts, Filter &Disposable Domains, "
                           "Filter &Look-alike Domains, &Fix Domain Typos, Filter Duplicate &Mailboxes...], "
                           "&Extract Emails, &Delete Emails..., Delete Emails &Listed In File...",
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
            // widgetForAction gives the widget that the bar made for the action. The cast yields
            // null for one that is not a tool button, which the next check catches before the
            // pointer is used.
            auto *button =
                qobject_cast<QToolButton *>(Child<QToolBar>(FmMain, "ActionToolBar1")->widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            // The button shows its icon alone, so the caption is read from a property. It carries
            // accelerator marks of its own: "Fi&lter Duplicate Emails" here is "F&ilter Duplicate
            // Emails" in the menu.
            seen << button->property("itemCaption").toString();
        }
        // Twenty-one commands in six groups. Undo and Redo are the two of the command list that
        // have no button.
        QCOMPARE(seen, (QStringList{"&Import From Text",
                                    "I&mport From Excel",
                                    "Import From CS&V",
                                    "-",
                                    "&Clear",
                                    "-",
                                    "&Delete Emails",
                                    "Delete Emails &Listed In File",
                                    "&Filter Invalid Emails",
                                    "Fi&lter Duplicate Emails",
                                    "Filter &Malformed Emails",
                                    "Filter Dead D&omains",
                                    "Ex&tract Emails",
                                    "Filter &Role Accounts",
                                    "Filter &Disposable Domains",
                                    "Filter &Look-alike Domains",
                                    "&Fix Domain Typos",
                                    "Filter Duplicate Mailboxes",
                                    "-",
                                    "&Export To Text",
                                    "E&xport To Excel",
                                    "-",
                                    "&Home Page",
                                    "&About",
                                    "Exi&t"}));
    }

    void ctrlORunsImportFromText()
    {
        // Rejecting the file dialog ends the command with no file chosen; the test only asks which
        // dialog the key opened.
        auto seen = AnswerNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->ObjectName, QStringLiteral("dlgImportFromText"));
        // Also from the result window, and while the bars are disabled.
        FmInvalidEmails->show();
        QVERIFY(QTest::qWaitForWindowExposed(FmInvalidEmails));
        // Import From Text also sits on both bars, so disabling them shows that its shortcut does
        // not depend on either.
        Child<QToolBar>(FmMain, "ActionToolBar1")->setEnabled(false);
        Child<QMenuBar>(FmMain, "ActionMainMenuBar1")->setEnabled(false);
        // A new record is needed for the second dialog: the first one already says Answered and
        // would satisfy the check below without a dialog.
        seen = AnswerNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        // This editor belongs to another window than the action does, where a plain window
        // shortcut of the main window would not be in reach.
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
        // Naming the menu tells the right one from another that a stray accelerator might have
        // opened.
        QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
        // An open popup takes the keyboard and mouse for itself, so it is closed before the test
        // goes on to the list and to cleanup().
        QApplication::activePopupWidget()->close();
        // Still empty: the letter pressed with Alt was not typed into the editor as well.
        QCOMPARE(List()->Text(), QString());
    }

    void clear_data()
    {
        // The button travels through the data table as an int and is turned back into a
        // StandardButton where the answer is arranged.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("countAfter");
        QTest::newRow("No keeps the list") << int(QMessageBox::No) << 2;
        QTest::newRow("Yes empties it") << int(QMessageBox::Yes) << 0;
    }
    void clear()
    {
        QFETCH(int, answer);
        QFETCH(int, countAfter);
        // One Append with a line break inside makes two lines, hence the 2 that the "No" row
        // expects to find unchanged.
        FmMain->AddressList()->Append(QStringLiteral("a\r\nb"));
        auto seen = AnswerNextBox(QMessageBox::StandardButton(answer));
        // trigger() comes back only after the message box is closed, so the checks that follow
        // need no waiting.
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
        // Makes sure the label really is blank at the outset. Clearing then takes the list from
        // empty to empty, so the 0 has to appear although the number of lines stays the same.
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QString());
        auto seen = AnswerNextBox(QMessageBox::Yes);
        Child<QAction>(FmMain, "actClear")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 0"));
    }

    void closeAsks()
    {
        FmMain->AddressList()->Append(QStringLiteral("keep@me.com"));
        // Refusing must keep the window open and the list as it was, with its one address.
        auto seen = AnswerNextBox(QMessageBox::No);
        Child<QAction>(FmMain, "actExit")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, QStringLiteral("Confirm Close?"));
        QCOMPARE(seen->Icon, QMessageBox::Question);
        QVERIFY(FmMain->isVisible());
        QCOMPARE(FmMain->AddressList()->Count(), 1);

        seen = AnswerNextBox(QMessageBox::Yes);
        // The second way to leave, as the window's own close button does it, where the first went
        // through the Exit command. Both have to ask first.
        FmMain->close();
        QVERIFY(seen->Answered);
        QVERIFY(!FmMain->isVisible());
    }

    void aboutAndHomePage()
    {
        TUrlCatcher catcher;
        // The three schemes the tested links use: http for the home page, https for the licence
        // and mailto for the support address. Without a handler the test would start the desktop's
        // own programs.
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Open");

        Child<QAction>(FmMain, "actHomePage")->trigger();
        // The address opened carries a query that neither the action's hint nor the label in the
        // About window shows.
        QCOMPARE(catcher.Urls, QList<QUrl>{QUrl(QStringLiteral("http://www.sorvanta.example?from=sorvantapp"))});

        // Turns null by itself when the window is destroyed, which is how the test can tell after
        // the command that the window was freed and not just hidden.
        QPointer<TFmAbout> about;
        // Runs inside the trigger() call further down, while the window is open, so the locals
        // captured by reference are still alive. A failed check in here returns from the lambda
        // alone.
        auto seen = AnswerNextModal([&](QWidget *w) {
            about = qobject_cast<TFmAbout *>(w);
            QVERIFY(about);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Child<QPushButton>(about, "btnOK")));
            QCOMPARE(Child<QLabel>(about, "lblHomepage")->text(), QStringLiteral("http://www.sorvanta.example"));
            QCOMPARE(Child<QLabel>(about, "lblEmail")->text(), QStringLiteral("support@sorvanta.example"));
            // These two clicks add the home page and then the mail address to the list of URLs
            // compared at the end.
            QTest::mouseClick(Child<QLabel>(about, "lblHomepage"), Qt::LeftButton);
            QTest::mouseClick(Child<QLabel>(about, "lblEmail"), Qt::LeftButton);
            QVERIFY(about->isVisible());  // the links leave the window open

            // The legal notices: version, copyright, no warranty, the licence and where to read it.
            QCOMPARE(Child<QLabel>(about, "lblVersion")->text(), QStringLiteral("Version ") + DataConst::AppVersion);
            const QString legal = Child<QLabel>(about, "lblLegal")->text();
            // The text is checked by its required phrases, not as a whole, so its layout and other
            // wording may change; a failure names the phrase that is absent.
            for (const char *part : {"Copyright", "ABSOLUTELY NO WARRANTY", "GNU General Public License",
                                     "version 3 or (at your option) any later version"})
                QVERIFY2(legal.contains(QLatin1String(part)), part);
            QCOMPARE(Child<QLabel>(about, "lblLicence")->text(),
                     QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"));
            // Where the address lists come from, with their versions and licences.
            const QString lists = Child<QLabel>(about, "lblLists")->text();
            // The package versions stop after the major number and its dot, so "3." accepts each
            // 3.x release but not a 4.0.
            for (const QString &part :
                 {QStringLiteral("npm package role-based-email-addresses 3."), QStringLiteral("MIT"),
                  QStringLiteral("npm package disposable-email-domains-js 1."), QStringLiteral("CC0-1.0"),
                  QStringLiteral("npm package free-email-domains 1.")})
                QVERIFY2(lists.contains(part), qPrintable(lists));

            // Each link is reached by Tab and opened by Enter or Space.
            Child<QPushButton>(about, "btnOK")->setFocus(Qt::OtherFocusReason);
            // Return, Space and the keypad's Enter are three different key codes in Qt, so each
            // link is opened with another of them.
            const struct
            {
                const char *link;
                int key;
            } keys[] = {{"lblHomepage", Qt::Key_Return}, {"lblEmail", Qt::Key_Space}, {"lblLicence", Qt::Key_Enter}};
            for (const auto &k : keys) {
                // The focus starts on OK, so the first Tab must land on the home page link and the
                // next two on the mail address and the licence. The name check fails if the tab
                // order changes.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(k.link));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(k.key));
            }
            QVERIFY(about->isVisible());
            // Ends the modal loop, which lets the trigger() below return.
            Child<QPushButton>(about, "btnOK")->click();
        });
        Child<QAction>(FmMain, "actAbout")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Title, QStringLiteral("About"));
        QVERIFY(about.isNull());  // freed when the command ends
        const QUrl home(QStringLiteral("http://www.sorvanta.example?from=sorvantapp"));
        const QUrl mail(QStringLiteral("mailto:support@sorvanta.example"));
        const QUrl licence(QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"));
        // In order: the Home Page command, the two mouse clicks, then the three links opened by
        // keyboard. A link that opened twice or not at all would shift the list.
        QCOMPARE(catcher.Urls, (QList<QUrl>{home, home, mail, home, mail, licence}));
        // The catcher is a local object, so the handlers are taken away before it goes out of
        // scope, and later tests find the schemes as they were.
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void escapeClosesTheResultWindow()
    {
        FmInvalidEmails->show();
        FmInvalidEmails->activateWindow();
        // The key press needs an active window with the focus in its editor, so that Escape is
        // tried from where a user would be reading.
        QVERIFY(QTest::qWaitForWindowActive(FmInvalidEmails));
        auto *area = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails");
        area->setFocus();
        QTest::keyClick(area, Qt::Key_Escape);
        QTRY_VERIFY(!FmInvalidEmails->isVisible());
    }

    // What a screen reader hears for the parts that have no visible label
    // of their own, and the kind of window the secondary windows are.
    void accessibleNames_data()
    {
        // The object name of the window, with that of the part inside it; the name is what the
        // accessibility interface must answer.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("name");
        QTest::newRow("list") << "FmMain"
                              << "mmoEmails"
                              << "Emails";
        QTest::newRow("progress bar") << "FmProgress"
                                      << "ProgressBar"
                                      << "Progress";
        QTest::newRow("sheets") << "FmImportFromExcel"
                                << "lbSheets"
                                << "Select Sheet";
        QTest::newRow("columns") << "FmImportFromExcel"
                                 << "lbColumns"
                                 << "Select Column";
        // Tool buttons show an icon alone: a screen reader names them by their command.
        QTest::newRow("Import From CSV button") << "FmMain"
                                                << "tbImportFromCsv"
                                                << "Import From CSV";
        QTest::newRow("Delete Emails Listed In File button") << "FmMain"
                                                             << "tbDeleteListed"
                                                             << "Delete Emails Listed In File";
        QTest::newRow("include box") << "FmDeleteEmails"
                                     << "edtInclude"
                                     << "If Email Address includes";
        QTest::newRow("exclude box") << "FmDeleteEmails"
                                     << "edtExclude"
                                     << "If Email Address excludes";
    }
    void accessibleNames()
    {
        QFETCH(QString, window);
        QFETCH(QString, part);
        QFETCH(QString, name);
        // findChild searches below an object and does not return the object itself, so the main
        // window is taken directly. The other windows are found because the main window is their
        // ancestor in the object tree.
        QWidget *top = window == u"FmMain" ? static_cast<QWidget *>(FmMain) : FmMain->findChild<QWidget *>(window);
        QVERIFY(top);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(Child<QWidget>(top, part.toLatin1()));
        // Qt gives null for a widget it has no accessible interface for, so this is checked before
        // the name is asked.
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    void secondaryWindowsAreWindows()
    {
        // The casts give both pointers one type, which the braced list needs. Neither window has
        // to be shown for its role to be read.
        for (QWidget *window : {static_cast<QWidget *>(FmProgress), static_cast<QWidget *>(FmInvalidEmails)}) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(window);
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::Window);
        }
    }

    void errorReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a period") << "Stream write error"
                                              << "Stream write error.";
        // A message that already ends in a period must not get a second one.
        QTest::newRow("period stays") << "Done."
                                      << "Done.";
        QTest::newRow("comma stays") << "odd,"
                                     << "odd,";
        // A slash does not count as closing punctuation, unlike the comma above: "a/b/" becomes
        // "a/b/." while "odd," stays as it is.
        QTest::newRow("slash gets one") << "a/b/"
                                        << "a/b/.";
    }
    void errorReport()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        auto seen = AnswerNextBox(QMessageBox::Ok);
        // The error is thrown inside the guarded call, which must catch it and show it in a box.
        // An exception that came out of it would leave this function before the checks.
        TApplication::RunGuarded([&] { throw ESorvantaError(message); });
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, shown);
        QCOMPARE(seen->Icon, QMessageBox::Critical);
        // The executable's name up to its first ".", the rest after the first letter lower-cased.
        QCOMPARE(seen->Title, QStringLiteral("test_mainwindow"));
    }
};

// The moc output is included after this because both Q_OBJECT classes are declared in this source
// file and not in a header; without it their meta-objects would be undefined at link time.
SORVANTA_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
