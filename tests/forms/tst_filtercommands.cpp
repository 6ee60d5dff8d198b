// The filter commands driven from the main window, with real workers,
// the progress and result windows, and the Delete Emails dialog.

#include "common/uDataConst.h"
#include "textarea/uAddressList.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "textarea/uTextArea.h"
#include "support/uGuiTestSupport.h"
#include "support/uTestWorkbook.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QListWidget>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>

#include <algorithm>
#include <QToolBar>

using namespace GuiTest;
using namespace Qt::StringLiterals;

namespace {

// Runs the filters from the main window with real workers, then checks the list, the result
// window, the progress window and the state of the bars. A test fills the list, arms answers for
// the modal windows to come, triggers the action, waits until IsFilterRunning is false and only
// then compares. Arming comes first because the trigger stays inside a modal dialog; a window that
// opens after another is armed from the first one's answer. Filters walk from the last line to the
// first, so removed lines are reported last first, and of repeated addresses the last one stays.
QStringList ResultLines()
{
    const QString text = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->PlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

// Answers the Delete Emails dialog: fill the boxes, pick a radio button, then OK or Cancel.
std::shared_ptr<TSeen> AnswerDeleteEmails(const QString &include, const QString &exclude, bool pickExclude, bool ok)
{
    // Captured by value, because the answer runs when the dialog opens, after this function has
    // returned. The returned object tells whether it did.
    return AnswerNextModal([=](QWidget *w) {
        auto *dialog = qobject_cast<TFmDeleteEmails *>(w);
        QVERIFY(dialog);
        // The dialog is expected to open fresh, with "include" picked and both boxes empty,
        // whatever an earlier use left in it.
        QVERIFY(Child<QRadioButton>(dialog, "rbInclude")->isChecked());
        QVERIFY(Child<QLineEdit>(dialog, "edtInclude")->text().isEmpty()
                && Child<QLineEdit>(dialog, "edtExclude")->text().isEmpty());
        // The boxes are filled before the radio button is set, so the button asked for stands even
        // if a change of text moves the choice.
        Child<QLineEdit>(dialog, "edtInclude")->setText(include);
        Child<QLineEdit>(dialog, "edtExclude")->setText(exclude);
        (pickExclude ? Child<QRadioButton>(dialog, "rbExclude") : Child<QRadioButton>(dialog, "rbInclude"))
            ->setChecked(true);
        (ok ? Child<QPushButton>(dialog, "btnOK") : Child<QPushButton>(dialog, "btnCancel"))->click();
    });
}

// Writes a suppression file into dir and chooses it in Delete Emails Listed
// In File's open dialog; a CSV file or a workbook is answered in the picker
// with its column and "Ignore the first row".
std::shared_ptr<TSeen> DeleteListedWith(const QString &path, int column = 0, bool ignoreFirstRow = false)
{
    // The callback runs while the file dialog is up and before the file is taken, which is the
    // moment to arm the picker that opens next.
    auto seen = ChooseFile(FmMain->DeleteListedDialog(), path, [=](QFileDialog *) {
        const QString suffix = QFileInfo(path).suffix();
        // Other names open no picker. An answer armed for them would wait on and could catch some
        // later modal window.
        if (suffix != u"csv" && suffix != u"xlsx")
            return;
        AnswerNextModal([=](QWidget *p) {
            auto *form = qobject_cast<TFmImportFromExcel *>(p);
            QVERIFY(form);
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(0);
            Child<QListWidget>(form, "lbColumns")->setCurrentRow(column);
            Child<QCheckBox>(form, "chkIgnore1stRow")->setChecked(ignoreFirstRow);
            Child<QPushButton>(form, "btnOK")->click();
        });
    });
    Child<QAction>(FmMain, "actDeleteListed")->trigger();
    // The result speaks for the file dialog only. The run may still be going, so callers wait for
    // IsFilterRunning themselves.
    return seen;
}

QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // The byte count is compared as well as the open, so a file written in part cannot pass for a
    // shorter suppression list.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

}  // namespace

class TestFilterCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so no row sees
    // the list or windows of the one before.
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    void blankListIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("invalid") << "actFilterInvalid";
        QTest::newRow("duplicate") << "actFilterDuplicate";
        QTest::newRow("delete") << "actDeleteEmails";
        QTest::newRow("malformed") << "actFilterMalformed";
        QTest::newRow("extract") << "actExtractEmails";
        QTest::newRow("listed") << "actDeleteListed";
    }
    void blankListIsRefused()
    {
        QFETCH(QString, command);
        // Lines of blanks and tabs count as a blank list although the count is 3. The last check
        // of the test makes sure that the refused command leaves them in place.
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
        QTest::newRow("invalid") << "actFilterInvalid" << QStringList{"a@b.com", "", "bad", "c@d.org", "x@y.z "}
                                 << "Checking Invalid Emails..."
                                 << "Invalid Emails" << QStringList{"x@y.z ", "bad", ""}
                                 << QStringList{"a@b.com", "c@d.org"};
        QTest::newRow("duplicate") << "actFilterDuplicate"
                                   << QStringList{"Ann@Example.com",  "bob@example.com", "ann@example.com",
                                                  "carl@example.com", "ANN@EXAMPLE.COM", "Bob@Example.com"}
                                   << "Checking Invalid Emails..."
                                   << "Duplicate Emails"
                                   << QStringList{"ann@example.com", "bob@example.com", "Ann@Example.com"}
                                   << QStringList{"carl@example.com", "ANN@EXAMPLE.COM", "Bob@Example.com"};
        // A run that removes nothing still opens the result window, with an empty text.
        QTest::newRow("nothing removed") << "actFilterInvalid" << QStringList{"a@b.com", "c@d.org"}
                                         << "Checking Invalid Emails..."
                                         << "Invalid Emails" << QStringList{} << QStringList{"a@b.com", "c@d.org"};
    }
    // The commands of the Internet standard's rule, from the keyboard
    // (Alt+I and the item's letter), with what the result window shows: the
    // removed lines as they were, and beside each (not in its text) why it went.
    void addressCommandsFromTheKeyboard_data()
    {
        QTest::addColumn<int>("itemKey");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("left");
        // The lists of removed lines and notes run in parallel, last line first, so the first note
        // belongs to the quoted address with the backslash. Letters outside ASCII and a quoted
        // local part with a blank are accepted by this rule, while a leading blank is not.
        QTest::newRow("malformed")
            << int(Qt::Key_M)
            << QStringList{"ann@example.com",
                           "first-last@t-online.de",
                           "user+tag@example.com",
                           " a@b.c",
                           "no-at-sign",
                           "a@b@c.de",
                           "@host.tld",
                           "name.x@",
                           u"j\u00f6rg@ex\u00e4mple.de"_s,
                           "\"a b\"@example.com",
                           u"\"test\\\u00a9\"@iana.org"_s}
            << "Malformed Emails"
            << QStringList{u"\"test\\\u00a9\"@iana.org"_s, "name.x@", "@host.tld", "a@b@c.de", "no-at-sign", " a@b.c"}
            << QStringList{DataConst::AddressBadQuotedCharacter,
                           DataConst::AddressEmptyDomain,
                           DataConst::AddressEmptyLocalPart,
                           DataConst::AddressMoreThanOneAt,
                           DataConst::AddressNoAt,
                           DataConst::AddressBlankAround}
            << QStringList{"ann@example.com", "first-last@t-online.de", "user+tag@example.com",
                           u"j\u00f6rg@ex\u00e4mple.de"_s, "\"a b\"@example.com"};
        QTest::newRow("extract") << int(Qt::Key_E)
                                 << QStringList{"Ann Lee <ann@example.com>",
                                                "\"Bob\" <bob@example.com>, carl@example.org",
                                                "To: Dan <Dan@Example.com>",
                                                "mailto:eve@example.com?subject=x",
                                                "Fay,fay@example.com,ACME",
                                                "no address here",
                                                "gus@example.com",
                                                "(hal@example.com).",
                                                "",
                                                "To: ida@b.example,,jo@d.example",
                                                "Cc: , kay@b.example",
                                                "To: Mary <@machine.tld:mary@example.net>, , jdoe@test.example",
                                                "To: lou@b.example, max@d.example,",
                                                "Cc: Ned Doe ned@example.com, , oz@example.com"}
                                 << "Lines Without Emails" << QStringList{"", "no address here"} << QStringList{}
                                 << QStringList{"ann@example.com",   "bob@example.com", "carl@example.org",
                                                "Dan@Example.com",   "eve@example.com", "fay@example.com",
                                                "gus@example.com",   "hal@example.com", "ida@b.example",
                                                "jo@d.example",      "kay@b.example",   "mary@example.net",
                                                "jdoe@test.example", "lou@b.example",   "max@d.example",
                                                "ned@example.com",   "oz@example.com"};
    }
    void addressCommandsFromTheKeyboard()
    {
        QFETCH(int, itemKey);
        QFETCH(QStringList, lines);
        QFETCH(QString, title);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, left);
        SetLines(lines);
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_I, Qt::AltModifier);
        // The letter of the item must go to the open menu, so the popup has to exist before the
        // next key is sent.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(itemKey));
        // The window is awaited before the end of the run, because IsFilterRunning is also false
        // before a run has started and would prove nothing alone.
        QTRY_VERIFY(FmInvalidEmails->isVisible());
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(FmInvalidEmails->windowTitle(), title);
        QCOMPARE(List()->Lines(), left);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: %1").arg(left.size()));
        QCOMPARE(ResultLines(), removed);
        auto *result = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails");
        QStringList seenNotes;
        for (int i = 0; i < notes.size(); ++i) {
            char *text = nullptr;
            // Called with a null pointer, Scintilla returns only the length of the margin text.
            // The second call fills a buffer of exactly that size, and no terminating zero is
            // counted or written.
            const long length = result->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, i, text);
            QByteArray bytes(length, Qt::Uninitialized);
            result->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, i, bytes.data());
            // A note longer than the column shows its start.
            const QString seen = QString::fromUtf8(bytes);
            // A shortened note ends in an ellipsis. If the part before it is the start of the
            // expected note, the full note is recorded; anything else is recorded as seen and
            // fails the comparison.
            seenNotes << (seen.endsWith(u'\u2026') && notes.value(i).startsWith(seen.chopped(1)) ? notes.value(i)
                                                                                                 : seen);
        }
        QCOMPARE(seenNotes, notes);
        auto *summary = Child<QLabel>(FmInvalidEmails, "lblNotes");
        // The summary label shows only when there are reasons to explain, so the extract row,
        // which has no notes, expects it hidden.
        QCOMPARE(summary->isVisible(), !notes.isEmpty());
        for (const QString &note : notes)
            QVERIFY2(summary->text().contains(note), qPrintable(summary->text()));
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
        QCOMPARE(Child<QLabel>(FmProgress, "lblItem")->text(), label);
        // The bars are off but the action itself stays enabled, so a second trigger does reach the
        // command; the command has to refuse it by itself.
        QVERIFY(Child<QAction>(FmMain, "actFilterInvalid")->isEnabled());

        // QTRY_VERIFY turns the event loop while it waits, which lets the worker's results reach
        // the windows. A plain loop on the flag would not.
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), left);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: %1").arg(left.size()));
        QVERIFY(FmInvalidEmails->isVisible());
        QCOMPARE(FmInvalidEmails->windowTitle(), title);
        QCOMPARE(ResultLines(), removed);
        QVERIFY(!FmProgress->isVisible());
        QVERIFY(BarsEnabled());
        // The bar's maximum is the number of lines, but its last position is one less: five lines
        // give a maximum of 5 and a final value of 4.
        QCOMPARE(Child<QProgressBar>(FmProgress, "ProgressBar")->maximum(), lines.size());
        QCOMPARE(Child<QProgressBar>(FmProgress, "ProgressBar")->value(), lines.size() - 1);
    }

    // Lines too long to show whole are read whole by the filters: the
    // duplicate filter compares all of each, the result window holds the one
    // removed whole, and Extract Emails finds every address of such a line.
    void veryLongLines()
    {
        QString line;
        // 5000 entries of 19 to 22 characters make one line of 108890 characters, enough for the
        // text area to hide part of it.
        for (int i = 0; i < 5000; ++i)
            line += u"user%1@example.com, "_s.arg(i);
        // The upper case copy makes the first line a repeat, and the later of the two stays. The
        // last line differs only by its final "x", so it survives only if the comparison reads to
        // the very end.
        SetLines({line, u"a@b.c"_s, line.toUpper(), line + u"x"_s});
        QVERIFY(Child<TTextArea>(FmMain, "mmoEmails")->HasHiddenText());
        Child<QAction>(FmMain, "actFilterDuplicate")->trigger();
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), (QStringList{u"a@b.c"_s, line.toUpper(), line + u"x"_s}));
        TTextArea *result = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails");
        QVERIFY(result->HasHiddenText());
        // Bytes is compared with the whole line although part of it is hidden on screen, so the
        // result window must hold the text uncut.
        QCOMPARE(QString::fromUtf8(result->Bytes()), line);

        SetLines({line});
        Child<QAction>(FmMain, "actExtractEmails")->trigger();
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Count(), 5000);
        QCOMPARE(List()->Line(4999), u"user4999@example.com"_s);
        // The long line has become 5000 short ones, so nothing is left to hide.
        QVERIFY(!Child<TTextArea>(FmMain, "mmoEmails")->HasHiddenText());
    }

    // Stop, by its button or by Escape, ends the walk part-way: the lines
    // removed so far stay removed and are listed, the title says so, the
    // window comes back, and Undo brings the whole list back.
    void stopEndsARunPartWay_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Stop button") << false;
        QTest::newRow("Escape") << true;
    }
    void stopEndsARunPartWay()
    {
        QFETCH(bool, byEscape);
        QByteArray text;
        // i / 2 gives two neighbouring lines the same address: 2000000 lines with 1000000
        // different addresses. A full run would therefore remove exactly half.
        for (int i = 0; i < 2000000; ++i)
            text += "u" + QByteArray::number(i / 2) + "@x.y\n";
        // Without its last break the text ends in an address and not in an empty line, which would
        // upset the counts below.
        text.chop(1);
        List()->AppendUtf8(text);
        // toByteArray makes a copy of its own, so the text from before the run is still there to
        // compare with after the list has changed and been restored.
        const QByteArray before = List()->Utf8Text().toByteArray();
        const int count = List()->Count();
        auto *bar = Child<QProgressBar>(FmProgress, "ProgressBar");
        auto *stop = Child<QPushButton>(FmProgress, "btnStop");
        QVERIFY(!stop->isVisible());
        // As soon as the bar has moved, while the walk goes on.
        bool stopped = false;
        // Pressing Stop from the bar's own signal makes sure that the run is live and has moved at
        // that moment; a timer could come too early or too late.
        const auto watch = connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            // Value 0 is only the start of the bar, and once Stop has been pressed further moves
            // must not press it again.
            if (stopped || value == 0 || !FmMain->IsFilterRunning())
                return;
            stopped = true;
            QVERIFY(stop->isVisible() && stop->isEnabled());
            if (byEscape)
                QTest::keyClick(stop, Qt::Key_Escape);
            else
                QTest::mouseClick(stop, Qt::LeftButton);
        });
        Child<QAction>(FmMain, "actFilterDuplicate")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        // The handler holds references to local variables and would react to the second run below,
        // so it is cut off first.
        disconnect(watch);
        QVERIFY(stopped);
        QCOMPARE(FmInvalidEmails->windowTitle(), u"Duplicate Emails (stopped)"_s);
        QVERIFY(BarsEnabled());
        QVERIFY(!FmProgress->isVisible());
        QVERIFY(!stop->isVisible());
        const QStringList removed = ResultLines();
        // More than none and fewer than half shows a real stop part-way, since a run to the end
        // removes count / 2 lines.
        QVERIFY2(removed.size() > 0 && removed.size() < count / 2, qPrintable(QString::number(removed.size())));
        // Lines kept and lines listed add up to the old count, so stopping loses none between the
        // list and the result window.
        QCOMPARE(List()->Count() + removed.size(), count);
        // The walk goes from the last line: what it reached is free of
        // repeats, the lines before it are as they were.
        QCOMPARE(List()->Line(0), u"u0@x.y"_s);
        // The pair at the top is still double because the walk never got there, while the last two
        // lines below are already different addresses.
        QCOMPARE(List()->Line(1), u"u0@x.y"_s);
        QCOMPARE(List()->Line(List()->Count() - 1), u"u999999@x.y"_s);
        QCOMPARE(List()->Line(List()->Count() - 2), u"u999998@x.y"_s);

        Child<QAction>(FmMain, "actUndo")->trigger();
        // One Undo restores the text byte for byte, although the run took the lines out in the
        // course of a long walk.
        QCOMPARE(List()->Utf8Text(), before);

        // The next run is a whole one again.
        Child<QAction>(FmMain, "actFilterDuplicate")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        QCOMPARE(FmInvalidEmails->windowTitle(), u"Duplicate Emails"_s);
        QCOMPARE(List()->Count(), count / 2);
    }

    void aLongRunShowsProgressAndRefusesASecondStart()
    {
        QStringList lines;
        // Odd numbers give valid addresses and even ones invalid lines, so exactly 100000 of
        // 200000 must stay.
        for (int i = 0; i < 200000; ++i)
            lines << (i % 2 ? QStringLiteral("u%1@x.y").arg(i) : QStringLiteral("bad %1").arg(i));
        SetLines(lines);
        // What the user sees whenever the bar moves while the run is live:
        // its position and the count in the status bar.
        struct TSight
        {
            int Position;
            QString Count;
        };
        QList<TSight> seen;
        auto *bar = Child<QProgressBar>(FmProgress, "ProgressBar");
        auto *count = Child<QLabel>(FmMain, "StatusBar1Panel0");
        // Changes outside the run, such as a reset of the bar, are not recorded, because they
        // would break the rising order checked below.
        const auto watch = connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            if (FmMain->IsFilterRunning())
                seen.append({value, count->text()});
        });
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        // The same command again is refused without a word.
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        // No answer is armed for the second trigger, so a message box would show up here as an
        // active modal window.
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        disconnect(watch);
        // While it ran the bar moved through the walk and the count fell
        // between the first and the last line it showed.
        QVERIFY(seen.size() > 2);
        // Looks for one moment when both displays are between their ends: the bar between 0 and
        // 199999, the count between 100000 and 200000. It proves that lines leave the list during
        // the walk and not in one go at its end. The count is the last word of "Email Count: N".
        const auto partWay = std::find_if(seen.begin(), seen.end(), [&](const TSight &s) {
            const int shown = s.Count.section(u' ', -1).toInt();
            return s.Position > 0 && s.Position < lines.size() - 1 && shown > 100000 && shown < lines.size();
        });
        QVERIFY2(partWay != seen.end(), "no moment with the bar part-way and the count part-way down");
        // Equal neighbours are allowed, but the bar must not move back while the run is live.
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i].Position >= seen[i - 1].Position);
        QCOMPARE(List()->Count(), 100000);
        QCOMPARE(List()->Line(0), QStringLiteral("u1@x.y"));
        QCOMPARE(List()->Line(99999), QStringLiteral("u199999@x.y"));
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 100000"));
        QCOMPARE(Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->LineCount(), 100000);
        // The walk starts at the end, so the first line removed is the one with the highest even
        // number, 199998.
        QCOMPARE(Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->LineText(0), QStringLiteral("bad 199998"));
    }

    void deleteEmails_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("pickExclude");
        QTest::addColumn<QStringList>("left");
        // The test function fills the list with these same five lines written out again. The two
        // must stay alike, because the last row expects the list back unchanged.
        const QStringList all{"Sales@alpha.com", "info@shop.net", "", "joe@SALES.example.org", "mary@beta.net"};
        QTest::newRow("include, exclude box ignored")
            << "sales"
            << "net" << false << QStringList{"info@shop.net", "", "mary@beta.net"};
        // Exclude removes the lines that lack the fragment. The empty line lacks it too and goes
        // with the rest.
        QTest::newRow("exclude, include box ignored")
            << "net"
            << "sales" << true << QStringList{"Sales@alpha.com", "joe@SALES.example.org"};
        // An empty fragment is contained in any text, so without a special case this would clear
        // the list. The expected result is that nothing goes.
        QTest::newRow("empty include removes nothing") << ""
                                                       << "sales" << false << all;
    }
    void deleteEmails()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(bool, pickExclude);
        QFETCH(QStringList, left);
        SetLines({"Sales@alpha.com", "info@shop.net", "", "joe@SALES.example.org", "mary@beta.net"});
        auto seen = AnswerDeleteEmails(include, exclude, pickExclude, true);
        Child<QAction>(FmMain, "actDeleteEmails")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Title, QStringLiteral("Delete Emails"));
        QVERIFY(!FmDeleteEmails);  // freed when the command ends
        // The dialog is gone before the worker has finished; the fragment must therefore have been
        // handed to the run by then.
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), left);
        QCOMPARE(FmInvalidEmails->windowTitle(), QStringLiteral("Deleted Emails"));
        QCOMPARE(Child<QLabel>(FmProgress, "lblItem")->text(), QStringLiteral("Checking Emails..."));
    }

    void deleteEmailsCancelled()
    {
        SetLines({"a@b.c", "x"});
        auto seen = AnswerDeleteEmails("a", "", false, false);
        Child<QAction>(FmMain, "actDeleteEmails")->trigger();
        QVERIFY(seen->Answered);
        QVERIFY(!FmMain->IsFilterRunning());
        QVERIFY(BarsEnabled());
        QCOMPARE(List()->Count(), 2);
        QVERIFY(!FmInvalidEmails->isVisible());
    }

    // A user with text left in the lower box picks "includes", types a
    // fragment above and goes to OK by the keyboard: the lines that include
    // the fragment go, not the lines that lack the lower one.
    void deleteEmailsByKeyboardKeepsTheChoice()
    {
        SetLines({"sales@alpha.com", "info@shop.net", "joe@sales.example.org", "mary@beta.net"});
        auto seen = AnswerNextModal([](QWidget *w) {
            auto *include = Child<QLineEdit>(w, "edtInclude");
            auto *exclude = Child<QLineEdit>(w, "edtExclude");
            // Keys go to the focus of the active window, which the window
            // system may make the dialog only a moment after it shows.
            QTRY_COMPARE(QApplication::activeWindow(), w);
            // Clicking into the lower box and typing there moves the choice to "excludes", which
            // sets up the leftover text that must not matter later.
            QTest::mouseClick(exclude, Qt::LeftButton);
            QTest::keyClicks(exclude, QStringLiteral("shop"));
            QVERIFY(Child<QRadioButton>(w, "rbExclude")->isChecked());
            auto *rbInclude = Child<QRadioButton>(w, "rbInclude");
            // A radio button reacts only on its indicator and label. The default click goes to the
            // middle of the widget, which can lie beyond the label, so the point is set near the
            // left edge.
            QTest::mouseClick(rbInclude, Qt::LeftButton, {}, QPoint(8, rbInclude->height() / 2));
            QVERIFY(rbInclude->isChecked());
            QTest::mouseClick(include, Qt::LeftButton);
            QTest::keyClicks(include, QStringLiteral("sales"));
            // The first Tab passes through the exclude box, the second reaches OK. Passing through
            // must not check the exclude button although that box still holds "shop".
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Child<QPushButton>(w, "btnOK")));
            // Space presses the focused button, so the whole way from the upper box to OK is done
            // without the mouse.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        });
        Child<QAction>(FmMain, "actDeleteEmails")->trigger();
        QVERIFY(seen->Answered);
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), (QStringList{"info@shop.net", "mary@beta.net"}));
    }

    void deleteEmailsDialogKeys()
    {
        // The dialog is built here directly and shown without exec, so the test can send keys step
        // by step without being held in a modal loop.
        TFmDeleteEmails dialog(FmMain);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dialog.size(), QSize(415, 204));

        // Entering a box checks its radio button; checking the other one afterwards counts.
        Child<QLineEdit>(&dialog, "edtExclude")->setFocus();
        // Focus set by the program checks the button, but only once the window system has made the
        // window active, hence the wait.
        QTRY_VERIFY(Child<QRadioButton>(&dialog, "rbExclude")->isChecked());
        Child<QRadioButton>(&dialog, "rbInclude")->setChecked(true);
        QVERIFY(!Child<QRadioButton>(&dialog, "rbExclude")->isChecked());

        // Tab from the include box passes the exclude box on its way to OK
        // without changing the choice; typing there makes it count.
        Child<QLineEdit>(&dialog, "edtInclude")->setFocus();
        QTRY_VERIFY(Child<QRadioButton>(&dialog, "rbInclude")->isChecked());
        // Focus that arrives by Tab is the exception: unlike setFocus above or a click, it leaves
        // the radio buttons as they are.
        QTest::keyClick(Child<QLineEdit>(&dialog, "edtInclude"), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Child<QLineEdit>(&dialog, "edtExclude")));
        QVERIFY(Child<QRadioButton>(&dialog, "rbInclude")->isChecked());
        QTest::keyClick(Child<QLineEdit>(&dialog, "edtExclude"), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Child<QPushButton>(&dialog, "btnOK")));
        QVERIFY(Child<QRadioButton>(&dialog, "rbInclude")->isChecked());
        // The way back with Shift+Tab lands in the exclude box as well and must be just as
        // neutral.
        QTest::keyClick(&dialog, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Child<QLineEdit>(&dialog, "edtExclude")));
        QVERIFY(Child<QRadioButton>(&dialog, "rbInclude")->isChecked());
        // The first character typed is what moves the choice, since the focus alone did not.
        QTest::keyClick(Child<QLineEdit>(&dialog, "edtExclude"), Qt::Key_X);
        QVERIFY(Child<QRadioButton>(&dialog, "rbExclude")->isChecked());
        // A click into a box still checks its button at once.
        QTest::mouseClick(Child<QLineEdit>(&dialog, "edtInclude"), Qt::LeftButton);
        QTRY_VERIFY(Child<QRadioButton>(&dialog, "rbInclude")->isChecked());
    }

    // As in every dialog: Escape cancels and Enter presses OK, from either
    // box; Enter on a focused button presses that button.
    void deleteEmailsEnterAndEscape_data()
    {
        // The rows name the start widget by its object name and give keys and results as int,
        // which lets one function cover edit boxes and buttons alike.
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter in the include box") << "edtInclude" << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("keypad Enter in the exclude box")
            << "edtExclude" << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Escape in the include box") << "edtInclude" << int(Qt::Key_Escape) << int(QDialog::Rejected);
        QTest::newRow("Escape in the exclude box") << "edtExclude" << int(Qt::Key_Escape) << int(QDialog::Rejected);
        QTest::newRow("Enter on Cancel") << "btnCancel" << int(Qt::Key_Return) << int(QDialog::Rejected);
    }
    void deleteEmailsEnterAndEscape()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, result);
        SetLines({"a@sales.com", "b@x.y"});
        auto seen = AnswerNextModal([=](QWidget *w) {
            auto *part = Child<QWidget>(w, qPrintable(from));
            part->setFocus();
            // Text is typed only when the start widget is an edit box. For the Cancel row the cast
            // gives null and the key goes straight to the button.
            if (auto *box = qobject_cast<QLineEdit *>(part))
                QTest::keyClicks(box, u"sales"_s);
            QTest::keyClick(part, Qt::Key(key));
        });
        Child<QAction>(FmMain, "actDeleteEmails")->trigger();
        QVERIFY(seen->Answered);
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        // the run's last round may still be on its way to the list on a busy machine
        QTRY_COMPARE(List()->Count(), result == QDialog::Accepted ? 1 : 2);
    }

    // Delete Emails Listed In File: the lines a suppression file lists go, by
    // address and by domain, case folded as the duplicate filter folds it.
    void deleteListed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("left");
        // Puts the FF FE mark before the raw UTF-16 units, two bytes for each. The units are in
        // the machine's own byte order, so mark and text agree on little-endian machines.
        const auto utf16 = [](const QString &text) {
            return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        };
        const QStringList lines{"Ann@Example.com",    "joann@example.com", "bo@mail.example.com", "",
                                u"josé@bücher.de"_qs, "cy@example.org"};
        QTest::newRow("an address, any case, not its fragments")
            << "unsubscribed.txt" << QByteArray("ANN@EXAMPLE.COM\r\n") << lines
            << QStringList{"joann@example.com", "bo@mail.example.com", "", u"josé@bücher.de"_qs, "cy@example.org"};
        // Blanks before the entry are dropped and the blank line after it is skipped.
        // "@example.com" takes Ann and joann, but not bo on mail.example.com.
        QTest::newRow("a domain, not its subdomains")
            << "bounced.txt" << QByteArray("  @example.com\n\n") << lines
            << QStringList{"bo@mail.example.com", "", u"josé@bücher.de"_qs, "cy@example.org"};
        QTest::newRow("a bare domain") << "domains.txt" << QByteArray("example.org\n") << lines
                                       << QStringList{"Ann@Example.com", "joann@example.com", "bo@mail.example.com", "",
                                                      u"josé@bücher.de"_qs};
        QTest::newRow("letters beyond A to Z, UTF-16 file")
            << "utf16.txt" << utf16(u"JOS\u00c9@B\u00dcCHER.DE\r\n"_qs) << lines
            << QStringList{"Ann@Example.com", "joann@example.com", "bo@mail.example.com", "", "cy@example.org"};
        // A run that finds nothing still ends with the result window open, under the same title.
        QTest::newRow("nothing shared") << "other.txt" << QByteArray("zed@example.net\n@example.net\n") << lines
                                        << lines;
        QTest::newRow("every line") << "all.txt"
                                    << QByteArray("example.com\nmail.example.com\n\xC3\xBC@b\xC3\xBC"
                                                  "cher.de\n@B\xC3\x9C"
                                                  "CHER.DE\nCY@example.ORG\n")
                                    << lines << QStringList{""};
        // The file is separated by semicolons, and the quoted name holds one too. A reader that
        // ignored the quotes would find " Ann\"" in the second column and miss the address.
        QTest::newRow("a CSV file's column through the picker")
            << "export.csv" << QByteArray("Name;Email\r\n\"Lee; Ann\";ann@example.com\r\nCy;cy@example.org\r\n")
            << lines << QStringList{"joann@example.com", "bo@mail.example.com", "", u"josé@bücher.de"_qs};
    }
    void deleteListed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        SetLines(lines);
        // Column 1 and the ignored first row matter only to the CSV row; for the .txt files no
        // picker opens and both are unused.
        auto seen = DeleteListedWith(WriteFile(dir, name, file), 1, true);
        QVERIFY(seen->Answered);
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), left);
        QVERIFY(FmInvalidEmails->isVisible());
        QCOMPARE(FmInvalidEmails->windowTitle(), QStringLiteral("Listed Emails"));
        QCOMPARE(Child<QLabel>(FmProgress, "lblItem")->text(), QStringLiteral("Checking Emails..."));
        // The removed lines, last first, as the other filters report them.
        QStringList removed;
        // Rebuilds the expected report from the lists in walk order, last line first. This works
        // because no line occurs twice in the input, so contains tells kept and removed lines
        // apart.
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (!left.contains(lines[i]))
                removed << lines[i];
        QCOMPARE(ResultLines(), removed);
        QVERIFY(BarsEnabled());
    }

    // A workbook's column through the picker.
    void deleteListedFromAWorkbook()
    {
        SetLines({"x@y.z", "BOB@example.com", "alice@example.com"});
        auto seen = DeleteListedWith(QStringLiteral(SORVANTA_FIXTURES "/spreadsheet/workbook.xlsx"), 0, true);
        QVERIFY(seen->Answered);
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), QStringList{"x@y.z"});
    }

    // A workbook whose one long shared string fills many cells, also under a
    // .csv name (read as the workbook its bytes say it is): the string lists
    // the line that holds it, in any case, once however many cells show it.
    void deleteListedFromALongSharedString_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "suppression.xlsx";
        QTest::newRow("renamed .csv") << "suppression.csv";
    }
    void deleteListedFromALongSharedString()
    {
        QFETCH(QString, name);
        QByteArray letters;
        // The step of 7 visits the 26 letters once in each block of 26, and i / 26 shifts the next
        // block by one: i = 0 gives a, 1 gives h, 26 gives b. The text is thus not a simple
        // repeat.
        for (int i = 0; i < 32767; ++i)
            letters += char('a' + (i * 7 + i / 26) % 26);
        QByteArray rows;
        for (int r = 1; r <= 3000; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"s\"><v>"
                    + (r % 1000 == 500 ? "1" : "0") + "</v></c></row>";
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(TestWorkbook::Write(
            path, TestWorkbook::Sheet(rows),
            TestWorkbook::SharedStrings("<si><t>" + letters + "</t></si><si><t> ann@example.com</t></si>", 2)));
        const QString longLine = QString::fromLatin1(letters);
        // The last two lines are the long string less its final letter and with one added. Both
        // must stay, so the comparison has to cover the exact length and not just a long common
        // start.
        SetLines({"bo@example.com", longLine.toUpper(), "Ann@Example.COM", longLine.left(32766), longLine + u'a'});
        auto seen = DeleteListedWith(path, 0, false);
        QVERIFY(seen->Answered);
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), (QStringList{"bo@example.com", longLine.left(32766), longLine + u'a'}));
        // The long line shows cut in the result window, as in the list.
        QCOMPARE(ResultLines().size(), 2);
        // The address stands after the long line in the list and is met first by the walk. The
        // long line is only counted, because its shown text is cut.
        QCOMPARE(ResultLines().first(), QStringLiteral("Ann@Example.COM"));
    }

    // A text file of many entries, read piece by piece: lines cut by the end
    // of a piece are entries whole, with every kind of line break.
    void deleteListedFromALargeTextFile()
    {
        QByteArray file;
        const char *breaks[] = {"\r\n", "\n", "\r"};
        // Entries take the three breaks in turn, CR LF, LF and CR, and start with a blank that has
        // to be dropped.
        for (int i = 0; i < 400000; ++i)
            file += " user" + QByteArray::number(i) + "@example.com" + breaks[i % 3];
        QTemporaryDir dir;
        const QString path = WriteFile(dir, u"bounced.txt"_qs, file);
        QStringList lines, left;
        // Samples every 997th entry, 402 in all, spread over the whole file. Each listed address
        // gets a neighbour with an extra "x" that must stay, so an entry that is cut or joined
        // wrongly shows up as a difference.
        for (int i = 0; i < 400000; i += 997) {
            lines << QStringLiteral("USER%1@Example.com").arg(i) << QStringLiteral("user%1@example.comx").arg(i);
            left << QStringLiteral("user%1@example.comx").arg(i);
        }
        // Checks the edge of the file: 399999 is its last entry and must go, 400000 is one past it
        // and must stay.
        lines << QStringLiteral("user399999@example.com") << QStringLiteral("user400000@example.com");
        left << QStringLiteral("user400000@example.com");
        SetLines(lines);
        auto seen = DeleteListedWith(path);
        QVERIFY(seen->Answered);
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), left);
    }

    // A file that lists nothing is said so; the list stays and no run starts.
    void deleteListedWithAnEmptyFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << "empty.txt" << QByteArray();
        QTest::newRow("blank lines") << "blank.txt" << QByteArray(" \r\n\t\r\n\r\n");
        // The header is ignored and the only record has an empty second field, so the chosen
        // column gives no entry at all.
        QTest::newRow("a CSV column without values") << "header.csv" << QByteArray("Name,Email\r\nAnn,\r\n");
    }
    void deleteListedWithAnEmptyFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, name, file);
        SetLines({"ann@example.com"});
        std::shared_ptr<TSeen> box;
        auto seen = ChooseFile(FmMain->DeleteListedDialog(), path, [&](QFileDialog *) {
            const auto answerBox = [&] { box = AnswerNextBox(QMessageBox::Ok); };
            if (!name.endsWith(u".csv")) {
                // A text file brings the message straight after the file dialog, so its answer is
                // armed at once. For a CSV file the picker comes first and would be caught by it,
                // which is why that path arms the message from inside the picker's answer.
                answerBox();
                return;
            }
            // The lambda copies answerBox, and the copy still refers to the local variable box.
            // That holds because the trigger below returns only after these windows have closed.
            AnswerNextModal([=](QWidget *p) {
                Child<QListWidget>(p, "lbSheets")->setCurrentRow(0);
                Child<QListWidget>(p, "lbColumns")->setCurrentRow(1);
                Child<QCheckBox>(p, "chkIgnore1stRow")->setChecked(true);
                answerBox();
                Child<QPushButton>(p, "btnOK")->click();
            });
        });
        Child<QAction>(FmMain, "actDeleteListed")->trigger();
        QVERIFY(seen->Answered);
        // A null box means the message was never armed, for example because the picker did not
        // open; the check comes before the access.
        QVERIFY(box && box->Answered);
        QCOMPARE(box->Text, QStringLiteral("The list in file \"%1\" holds no emails.").arg(path));
        QCOMPARE(box->Icon, QMessageBox::Information);
        QVERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), QStringList{"ann@example.com"});
        QVERIFY(!FmInvalidEmails->isVisible());
    }

    // While a run of the kind is under way the command is refused without a word.
    void deleteListedIsRefusedWhileItRuns()
    {
        QTemporaryDir dir;
        QStringList lines;
        for (int i = 0; i < 200000; ++i)
            lines << QStringLiteral("u%1@x.y").arg(i);
        SetLines(lines);
        DeleteListedWith(WriteFile(dir, "x.txt", "@x.y\n"));
        // The 200000 lines keep the run alive up to the second trigger. This check also stands in
        // for the result of DeleteListedWith, which is not kept here.
        QVERIFY(FmMain->IsFilterRunning());
        // No answer is armed on purpose: the command must return by itself, as a file dialog
        // opened here would hold the test in its modal loop.
        Child<QAction>(FmMain, "actDeleteListed")->trigger();
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        // The refused command leaves the first run undisturbed, and its single domain entry takes
        // the whole list.
        QCOMPARE(List()->Count(), 0);
    }
};

SORVANTA_GUI_TEST_MAIN(TestFilterCommands)
#include "tst_filtercommands.moc"
