// The Check Addresses commands driven from the main window with the
// keyboard (Alt+I, A, then the item's letter): real workers, the progress
// and result windows, the notes beside the result lines, the small dialog of
// Filter Duplicate Mailboxes.

#include "common/uDataConst.h"
#include "textarea/uAddressList.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "textarea/uTextArea.h"
#include "support/uGuiTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

using namespace GuiTest;
using namespace Qt::StringLiterals;

namespace {

// The result window shows one line per removed or changed line, and the tests compare these with
// their removed column, order included.
QStringList ResultLines()
{
    const QString text = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->PlainText();
    // Splitting an empty text gives a list of one empty string, so an empty result window is
    // returned as an empty list and its size is 0, not 1.
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

// Each line's reason whole, as a screen reader hears it with the caret
// moved there by keys (the margin may show a long one elided).
QStringList ResultNotes(int count)
{
    auto *result = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails");
    QStringList notes;
    // Ctrl+Home puts the caret on the first line wherever it was before, so reading count notes
    // takes count - 1 presses of Down: 16 notes, 15 presses.
    QTest::keyClick(result, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            QTest::keyClick(result, Qt::Key_Down);
        // repaint() paints at once instead of queuing a paint event, so the description below is
        // read only after the line the caret has moved to has been drawn.
        result->viewport()->repaint();
        const QString heard = QAccessible::queryAccessibleInterface(result)->text(QAccessible::Description);
        // Filling the placeholder with an empty text leaves only the fixed words before the
        // reason, and these are cut off. A description that does not begin with them is kept
        // whole, so a failed comparison shows what was really heard.
        notes << (heard.startsWith(DataConst::ResultReasonOfLine.arg(QString()))
                      ? heard.mid(DataConst::ResultReasonOfLine.arg(QString()).size())
                      : heard);
    }
    return notes;
}

// Alt+I opens the Filter menu, A its Check Addresses submenu, then the item's letter.
void ChooseCheckItem(Qt::Key itemKey)
{
    // A failed check in this helper leaves only the helper, not the test that called it. The
    // callers therefore go on to their own waits for the dialog or the result window.
    QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // The menu is checked by name before the next letter is sent, so a wrong popup is reported
    // here and does not take the key for one of its own items.
    QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("mnuFilter"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
    // The submenu becomes the active popup in place of the Filter menu only once it is open, so
    // this polls for its name. An item letter sent earlier would go to the parent menu.
    QTRY_COMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("mnuCheckAddresses"));
    QTest::keyClick(QApplication::activePopupWidget(), itemKey);
}

// Answers the dialog of Filter Duplicate Mailboxes with keys: Space ticks
// the Gmail box (which has the focus and is off), Enter or Escape ends it.
std::shared_ptr<TSeen> AnswerMailboxDialog(bool gmailRules, bool ok)
{
    // The lambda runs when the dialog shows, after this function has returned, so it takes both
    // flags by value. Callers set this up before they choose the command, then wait for Answered
    // on the returned object.
    return AnswerNextModal([=](QWidget *w) {
        // A failed check leaves no dialog open behind it.
        const auto close = qScopeGuard([w] {
            // After Enter or Escape has done its work the dialog is hidden and nothing is left to
            // do. Only a check that returned early finds it still visible, and then it is rejected
            // so that the test is not stuck in it.
            if (w->isVisible())
                static_cast<QDialog *>(w)->reject();
        });
        auto *check = Child<QCheckBox>(w, "chkGmailRules");
        QVERIFY(!check->isChecked());
        QCOMPARE(w->focusWidget(), check);
        // The box starts unticked, as checked above, so one Space gives true and no Space gives
        // false. The comparison after it covers both cases.
        if (gmailRules)
            QTest::keyClick(check, Qt::Key_Space);
        QCOMPARE(check->isChecked(), gmailRules);
        // The key goes to the tick box, which has the focus, and not to a button, so this also
        // checks that the dialog can be ended from where the user lands.
        QTest::keyClick(check, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
}

}  // namespace

class TestCheckCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function and each data row, also when
    // a check has failed, so every row gets a start and a stop of its own.
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    void blankListIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("role") << "actFilterRoleAccounts";
        QTest::newRow("disposable") << "actFilterDisposableDomains";
        QTest::newRow("look-alike") << "actFilterLookalikeDomains";
        QTest::newRow("typos") << "actFixDomainTypos";
        QTest::newRow("mailboxes") << "actFilterDuplicateMailboxes";
    }
    void blankListIsRefused()
    {
        QFETCH(QString, command);
        // Two lines, one of spaces and one empty: the list has a count of 2 and still has to be
        // treated as blank.
        SetLines({"  ", ""});
        // The answer is set up before the trigger because the box opens inside trigger(). That
        // call comes back only after the box is closed, which is why Answered is checked below
        // without waiting.
        auto seen = AnswerNextBox(QMessageBox::Ok);
        FmMain->findChild<QAction *>(command)->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, DataConst::EmailListBlank);
        // The dialog of Filter Duplicate Mailboxes does not open either.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Count(), 2);
    }

    // Each command from the keyboard: which lines go (or change), the
    // result window's title, lines and notes, and the lines left.
    void commands_data()
    {
        // The key is stored as an int for the data table and turned back into a Qt::Key in
        // commands(). gmailRules matters only for the rows with Key_M, since no other command here
        // opens the dialog.
        QTest::addColumn<int>("itemKey");
        QTest::addColumn<bool>("gmailRules");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("left");
        // The part before the @ is compared whole, with case and a +tag ignored: "Sales+eu" counts
        // as sales, while "infomaniac" is not info. The line "info" has no @ and stays.
        QTest::newRow("role accounts") << int(Qt::Key_R) << false
                                       << QStringList{"info@example.com",       "kim@example.com",
                                                      "Sales+eu@example.org",   "no-reply@shop.example",
                                                      "infomaniac@example.com", "info",
                                                      "postmaster@example.net"}
                                       << DataConst::CheckingRoleAccounts << DataConst::TitleRoleAccounts
                                       << QStringList{"postmaster@example.net", "no-reply@shop.example",
                                                      "Sales+eu@example.org", "info@example.com"}
                                       << QStringList{"Role account (postmaster)", "Role account (no-reply)",
                                                      "Role account (sales)", "Role account (info)"}
                                       << QStringList{"kim@example.com", "infomaniac@example.com", "info"};
        // A subdomain of a listed domain goes too, and the note names the listed domain,
        // mailinator.com for mail.mailinator.com. A line without an @ stays even though it ends in
        // such a domain.
        QTest::newRow("disposable domains")
            << int(Qt::Key_D) << false
            << QStringList{"x@mail.mailinator.com", "kim@gmail.com",  "a@foo.github.io",
                           "b@YOPMAIL.com",         "c@fastmail.com", "not an address mailinator.com"}
            << DataConst::CheckingDisposableDomains << DataConst::TitleDisposableDomains
            << QStringList{"b@YOPMAIL.com", "x@mail.mailinator.com"}
            << QStringList{"Disposable domain (yopmail.com)", "Disposable domain (mailinator.com)"}
            << QStringList{"kim@gmail.com", "a@foo.github.io", "c@fastmail.com", "not an address mailinator.com"};
        // One Cyrillic letter among Latin ones is enough to be removed, and the note names the
        // imitated domain for gmail.com but only the mixed scripts for the other. A domain wholly
        // in Cyrillic under a Cyrillic ending stays, and so does one with an umlaut.
        QTest::newRow("look-alike domains")
            << int(Qt::Key_L) << false
            << QStringList{u"kim@gma\u0456l.com"_s,  "kim@gmail.com",    u"pay@p\u0430ypal.com"_s,
                           "ann@xn--80ak6aa92e.com", u"ivan@почта.рф"_s, u"max@münchen.de"_s,
                           "bo@mail.example.co.uk"}
            << DataConst::CheckingLookalikeDomains << DataConst::TitleLookalikeDomains
            << QStringList{"ann@xn--80ak6aa92e.com", u"pay@p\u0430ypal.com"_s, u"kim@gma\u0456l.com"_s}
            << QStringList{DataConst::NoteOtherScript, DataConst::NoteMixedScripts, "Looks like gmail.com"}
            << QStringList{"kim@gmail.com", u"ivan@почта.рф"_s, u"max@münchen.de"_s, "bo@mail.example.co.uk"};
        // Here the removed column holds the lines as they were before the fix, and left has all 13
        // lines, since none is dropped. Only the domain is rewritten: "Kim.Lee+news" keeps its
        // case, dot and tag.
        QTest::newRow("domain typos")
            << int(Qt::Key_F) << false << QStringList{"Kim.Lee+news@GMIAL.com",
                                                      "ann@gmail.con",
                                                      "bo@hotmial.com",
                                                      "cy@yaho.com",
                                                      "dee@gmail",
                                                      "ed@mailw.com",
                                                      "fi@hey.com",
                                                      "gus@proton.me",
                                                      "hal@gmail.hu",
                                                      "ida@comcast.com",
                                                      "jo@gmaill.com",
                                                      "kai@gmaill.com",
                                                      "not an address"}
            << DataConst::FixingDomainTypos << DataConst::TitleFixedDomains
            << QStringList{"dee@gmail", "cy@yaho.com", "bo@hotmial.com", "ann@gmail.con", "Kim.Lee+news@GMIAL.com"}
            << QStringList{u"\u2192 gmail.com"_s, u"\u2192 yahoo.com"_s, u"\u2192 hotmail.com"_s, u"\u2192 gmail.com"_s,
                           u"\u2192 gmail.com"_s}  // A domain two lines use is taken to exist as written.
            << QStringList{"Kim.Lee+news@gmail.com", "ann@gmail.com",   "bo@hotmail.com", "cy@yahoo.com",
                           "dee@gmail.com",          "ed@mailw.com",    "fi@hey.com",     "gus@proton.me",
                           "hal@gmail.hu",           "ida@comcast.com", "jo@gmaill.com",  "kai@gmaill.com",
                           "not an address"};
        QTest::newRow("duplicate mailboxes")
            << int(Qt::Key_M) << false << QStringList{u"kim@ｇｍａｉｌ.com"_s,     "kim@gmail.com",
                                                      "max@xn--mnchen-3ya.de",     u"max@münchen.de"_s,
                                                      u"jose\u0301@example.com"_s, u"jos\u00E9@example.com"_s,
                                                      "j.oe@example.com",          "joe@example.com",
                                                      "j.o.e+x@googlemail.com",    "joe@gmail.com"}
            << DataConst::CheckingDuplicateMailboxes << DataConst::TitleDuplicateMailboxes
            << QStringList{u"jose\u0301@example.com"_s, "max@xn--mnchen-3ya.de", u"kim@ｇｍａｉｌ.com"_s}
            << QStringList{"Same mailbox as line 6", "Same mailbox as line 4", "Same mailbox as line 2"}
            << QStringList{"kim@gmail.com",    u"max@münchen.de"_s, u"jos\u00E9@example.com"_s,
                           "j.oe@example.com", "joe@example.com",   "j.o.e+x@googlemail.com",
                           "joe@gmail.com"};
        QTest::newRow("duplicate mailboxes by gmail's rules")
            << int(Qt::Key_M) << true
            << QStringList{"j.o.e+x@googlemail.com", "j.oe@example.com", "JOE@gmail.com", "joe@example.com"}
            << DataConst::CheckingDuplicateMailboxes << DataConst::TitleDuplicateMailboxes
            << QStringList{"j.o.e+x@googlemail.com"} << QStringList{"Same mailbox as line 3"}
            << QStringList{"j.oe@example.com", "JOE@gmail.com", "joe@example.com"};
    }
    void commands()
    {
        QFETCH(int, itemKey);
        QFETCH(bool, gmailRules);
        QFETCH(QStringList, lines);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, left);
        SetLines(lines);
        std::shared_ptr<TSeen> dialog;
        // The answer has to be ready before the menu item is chosen. For the other commands the
        // pointer stays null and the wait for the dialog is skipped.
        if (itemKey == Qt::Key_M)
            dialog = AnswerMailboxDialog(gmailRules, true);
        ChooseCheckItem(Qt::Key(itemKey));
        if (dialog)
            QTRY_VERIFY(dialog->Answered);
        // Both waits come before the comparisons, because the worker changes the list while it
        // runs and the list and the result lines are final only when it has ended.
        QTRY_VERIFY(FmInvalidEmails->isVisible());
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(Child<QLabel>(FmProgress, "lblItem")->text(), label);
        QCOMPARE(FmInvalidEmails->windowTitle(), title);
        QCOMPARE(List()->Lines(), left);
        // The status bar counts every line left, whether or not it is an address: the role
        // accounts row leaves "info" among its three lines and expects 3.
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: %1").arg(left.size()));
        QCOMPARE(ResultLines(), removed);
        QCOMPARE(ResultNotes(notes.size()), notes);
        auto *summary = Child<QLabel>(FmInvalidEmails, "lblNotes");
        // The summary puts a count after each note, so it is searched for the note's text and not
        // compared whole.
        for (const QString &note : notes)
            QVERIFY2(summary->text().contains(note), qPrintable(summary->text()));
        QVERIFY(BarsEnabled());
    }

    // Many different notes: the summary counts the twelve most frequent one
    // by one and sums up the rest in one entry; each line keeps its own note.
    void manyNotesAreSummedUp()
    {
        QStringList lines;
        for (int k = 0; k < 15; ++k)
            lines << QStringLiteral("user%1@example.com").arg(k);
        lines << QStringLiteral("USER0@example.com") << QStringLiteral("USER0@EXAMPLE.COM");
        for (int k = 1; k < 15; ++k)
            lines << QStringLiteral("User%1@Example.com").arg(k);
        SetLines(lines);
        auto dialog = AnswerMailboxDialog(false, true);
        ChooseCheckItem(Qt::Key_M);
        QTRY_VERIFY(dialog->Answered);
        QTRY_VERIFY(FmInvalidEmails->isVisible());
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(ResultLines().size(), 16);
        const QStringList notes = ResultNotes(16);
        QCOMPARE(notes.count(QStringLiteral("Same mailbox as line 17")), 2);
        const QStringList summary = Child<QLabel>(FmInvalidEmails, "lblNotes")->text().split(QStringLiteral("; "));
        QCOMPARE(summary.size(), DataConst::NoteSummaryMax + 1);
        QCOMPARE(summary.first(), QStringLiteral("Same mailbox as line 17: 2"));
        QCOMPARE(summary.last(), DataConst::NoteSummaryRest.arg(3).arg(3));
    }

    // Fix Domain Typos changes lines in place; one Undo (Ctrl+Z in the list)
    // brings every one of them back as it was, and Redo makes them again.
    void fixedDomainsUndoneAtOnce()
    {
        if (!FmMain->findChild<QAction *>(QStringLiteral("actUndo")))
            QSKIP("this build has no Undo of program changes");
        // Each slip on one line only, between lines that stay.
        QStringList lines;
        for (const char *domain :
             {"gmial.com", "gmail.con", "gmail.cmo", "hotmial.com", "yaho.com", "gmail", "outlok.com", "gmaill.com"})
            lines << QStringLiteral("Kim.%1+x@").arg(lines.size()) + QLatin1String(domain)
                  << QStringLiteral("ann%1@example.com").arg(lines.size());
        SetLines(lines);
        ChooseCheckItem(Qt::Key_F);
        QTRY_VERIFY(FmInvalidEmails->isVisible());
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        // Without this check the comparison after Ctrl+Z would also pass if the command had
        // changed nothing.
        QVERIFY(List()->Lines() != lines);
        auto *list = Child<TTextArea>(FmMain, "mmoEmails");
        list->setFocus(Qt::OtherFocusReason);
        // The key is pressed just once, so all eight changed lines have to come back in a single
        // step.
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(List()->Lines(), lines);
    }

    // Escape in the dialog: no run, the list as it was.
    void duplicateMailboxesCancelled()
    {
        // The two lines differ only in case, so a run would remove the first even without Gmail's
        // rules. The unchanged list at the end thus shows that none took place.
        SetLines({"kim@gmail.com", "KIM@gmail.com"});
        auto seen = AnswerMailboxDialog(false, false);
        ChooseCheckItem(Qt::Key_M);
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->ObjectName, QStringLiteral("FmDuplicateMailboxes"));
        QVERIFY(!FmMain->IsFilterRunning());
        QVERIFY(!FmInvalidEmails->isVisible());
        QCOMPARE(List()->Lines(), (QStringList{"kim@gmail.com", "KIM@gmail.com"}));
    }

    // The submenu follows Filter Dead Domains (Filter Malformed Emails in a
    // build without it), each item with its command's icon.
    void submenuItems()
    {
        auto *menu = Child<QMenu>(FmMain, "mnuCheckAddresses");
        QStringList items;
        for (QAction *item : menu->actions())
            items << item->objectName();
        // Separators are actions too and would show up here as empty names, so this checks the
        // order of the items and also that nothing stands between them.
        QCOMPARE(items, (QStringList{"miFilterRoleAccounts", "miFilterDisposableDomains", "miFilterLookalikeDomains",
                                     "miFixDomainTypos", "miFilterDuplicateMailboxes"}));
        const QList<QAction *> filter = Child<QMenu>(FmMain, "mnuFilter")->actions();
        auto *before = FmMain->findChild<QAction *>(QStringLiteral("miFilterDeadDomains"));
        if (!before)
            before = Child<QAction>(FmMain, "miFilterMalformed");
        // indexOf gives -1 for an item that is not in the menu. Without the check below, at + 1
        // would then be 0 and the submenu would be compared with the first item.
        const int at = int(filter.indexOf(before));
        QVERIFY(at >= 0);
        // A submenu appears in its parent as its menuAction(). value() gives null past the end of
        // the list, so a missing item fails the comparison instead of reading out of range.
        QCOMPARE(filter.value(at + 1), menu->menuAction());
        for (QAction *item : menu->actions())
            QVERIFY(!item->icon().isNull());
    }
};

QTEST_MAIN(TestCheckCommands)
#include "tst_checkcommands.moc"
