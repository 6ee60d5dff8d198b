// Undo and Redo of the list's changes through the real main window: each step
// (a filter run, Clear, an import, a paste, typing) taken back to the same
// bytes and made again, from the keyboard, the Edit menu and the list's own
// context menu.

#include "common/uDataConst.h"
#include "textarea/uAddressList.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "textarea/uTextArea.h"
#include "support/uGuiTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QUrl>

using namespace GuiTest;
using namespace Qt::StringLiterals;

namespace {

const QString Fixtures = QStringLiteral(SORVANTA_FIXTURES "/spreadsheet/");

TTextArea *Area()
{
    return Child<TTextArea>(FmMain, "mmoEmails");
}

QByteArray Bytes()
{
    return List()->Utf8Text().toByteArray();
}

// A line longer than the list shows (its rest kept aside).
const QByteArray LongLine = QByteArray(30000, 'l') + "@x.y";

// The list every step starts from, read from a file with all three breaks,
// non-ASCII text, duplicates, lines that are no addresses and a long line.
const QByteArray StartFile =
    "ana@x.y\r\nbob@x.y\nBOB@x.y\rjos\xc3\xa9@ex\xc3\xa4mple.com\r\n\xe5\x90\x8d@\xe4\xbe\x8b.jp\n" + LongLine
    + "\r\nnot an address\rsales@x.y, more@x.y\nana@x.y\n";

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void TriggerAndWait(const char *command)
{
    Child<QAction>(FmMain, command)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
}

void Drop(const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget *viewport = Area()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
}

// The list's own context menu, its Undo or Redo chosen.
void ContextMenuChoose(int index)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), Area()->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(Area()->viewport(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *action = menu->actions().value(index);
    QVERIFY(action && action->isEnabled());
    action->trigger();
    menu->close();
}

}  // namespace

class TestUndo : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        WriteFile(FDir.filePath("start.txt"), StartFile);
        WriteFile(FDir.filePath("breaks.txt"), "cr@x.y\rlf@x.y\ncrlf@x.y\r\n\xc3\xbc@x.y");
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        WriteFile(FDir.filePath("utf16.txt"), utf16(u"z\u00e9@x.y\r\n"_s + QString::fromLatin1(LongLine) + u"\r\n"_s));
        WriteFile(FDir.filePath("two.csv"), "email,name\r\ncsv@x.y,\"A, B\"\r\n\xc3\xb6@x.y,C\r\n");
        WriteFile(FDir.filePath("listed.txt"), "ana@x.y\nsales@x.y, more@x.y\n");
        QVERIFY(QFile::copy(Fixtures + "workbook.xlsx", FDir.filePath("book.xlsx")));
    }
    void init()
    {
        StartProgram();
        QApplication::clipboard()->clear();
    }
    void cleanup() { StopProgram(); }

    void stepUndoneAndRedone_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("typing") << "typing";
        QTest::newRow("paste with CR LF and non-ASCII") << "paste";
        QTest::newRow("paste of a long line") << "paste long";
        QTest::newRow("Clear") << "clear";
        QTest::newRow("Import From Text, three kinds of break") << "import breaks";
        QTest::newRow("Import From Text, UTF-16 with a long line") << "import utf16";
        QTest::newRow("Import From CSV") << "import csv";
        QTest::newRow("Import From Excel") << "import workbook";
        QTest::newRow("a file dropped") << "drop";
        QTest::newRow("Filter Invalid Emails") << "actFilterInvalid";
        QTest::newRow("Filter Duplicate Emails") << "actFilterDuplicate";
        QTest::newRow("Filter Malformed Emails") << "actFilterMalformed";
        QTest::newRow("Extract Emails (lines rewritten)") << "actExtractEmails";
        QTest::newRow("Delete Emails") << "actDeleteEmails";
        QTest::newRow("Delete Emails Listed In File") << "actDeleteListed";
    }
    void stepUndoneAndRedone()
    {
        QFETCH(QString, step);
        // Boxes and the picker answered, until a step opens a dialog of its own.
        auto answer = std::make_unique<TAnswerAll>();
        auto *undo = Child<QAction>(FmMain, "actUndo");
        auto *redo = Child<QAction>(FmMain, "actRedo");
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());

        FmMain->ImportFromTextFile(FDir.filePath("start.txt"));
        const QByteArray start = Bytes();
        QVERIFY(start.contains(LongLine));
        QVERIFY(Area()->HasHiddenText());
        QVERIFY(undo->isEnabled() && !redo->isEnabled());

        if (step == u"typing") {
            Area()->setFocus();
            QTest::keyClick(Area(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(Area(), u"n"_s);
            QTest::sendKeyEvent(QTest::Click, Area(), Qt::Key_unknown, u"\u00e9"_s, Qt::NoModifier);
            QTest::keyClicks(Area(), u"w@x.y"_s);
        } else if (step.startsWith(u"paste")) {
            QApplication::clipboard()->setText(step == u"paste" ? u"p\u00e4ste@x.y\r\nsecond@x.y\r\n"_s
                                                                : QString::fromLatin1(LongLine + LongLine));
            QTest::keyClick(Area(), Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(Area(), Qt::Key_V, Qt::ControlModifier);
        } else if (step == u"clear") {
            Child<QAction>(FmMain, "actClear")->trigger();
        } else if (step == u"import breaks") {
            FmMain->ImportFromTextFile(FDir.filePath("breaks.txt"));
        } else if (step == u"import utf16") {
            answer.reset();
            auto seen = ChooseFile(FmMain->ImportFromTextDialog(), FDir.filePath("utf16.txt"));
            Child<QAction>(FmMain, "actImportFromText")->trigger();
            QVERIFY(seen->Answered);
        } else if (step == u"import csv") {
            FmMain->ImportFromCsvFile(FDir.filePath("two.csv"));
        } else if (step == u"import workbook") {
            FmMain->ImportFromExcelFile(FDir.filePath("book.xlsx"));
        } else if (step == u"drop") {
            Drop(FDir.filePath("breaks.txt"));
            // The file is read once the drop has returned.
            QTRY_VERIFY(Bytes() != start);
        } else if (step == u"actDeleteEmails") {
            answer.reset();
            AnswerNextModal([](QWidget *w) {
                Child<QLineEdit>(w, "edtInclude")->setText(u"x.y"_s);
                Child<QPushButton>(w, "btnOK")->click();
            });
            TriggerAndWait("actDeleteEmails");
        } else if (step == u"actDeleteListed") {
            answer.reset();
            ChooseFile(FmMain->DeleteListedDialog(), FDir.filePath("listed.txt"));
            TriggerAndWait("actDeleteListed");
        } else {
            TriggerAndWait(qPrintable(step));
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        const QByteArray after = Bytes();
        QVERIFY2(after != start, answer ? qPrintable(answer->Seen.join(u'/')) : "");
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        auto *count = Child<QLabel>(FmMain, "StatusBar1Panel0");

        // Back and forth, by the keys in the list, the Edit menu and the
        // list's own menu: always the same bytes, and the count follows.
        QTest::keyClick(Area(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Bytes(), start);
        QCOMPARE(count->text(), DataConst::EmailCountFormat.arg(List()->Count()));
        QVERIFY(redo->isEnabled());
        Child<QAction>(FmMain->menuBar(), "miRedo")->trigger();
        QCOMPARE(Bytes(), after);
        QCOMPARE(count->text(), DataConst::EmailCountFormat.arg(List()->Count()));
        Child<QAction>(FmMain->menuBar(), "miUndo")->trigger();
        QCOMPARE(Bytes(), start);
        QTest::keyClick(Area(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Bytes(), after);
        ContextMenuChoose(0);
        QCOMPARE(Bytes(), start);
        QTest::keyClick(Area(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Bytes(), after);

        // In the order they happened: the step, then the import before it.
        undo->trigger();
        undo->trigger();
        QCOMPARE(Bytes(), QByteArray());
        QVERIFY(!undo->isEnabled());
        QVERIFY(!Area()->HasHiddenText());
        redo->trigger();
        QCOMPARE(Bytes(), start);
        QVERIFY(Area()->HasHiddenText());
        ContextMenuChoose(1);
        QCOMPARE(Bytes(), after);
        QVERIFY(!redo->isEnabled());
    }

    // A new change after an undo drops what could have been redone.
    void newChangeDropsTheRedo()
    {
        TAnswerAll answer;
        SetLines({u"a@x.y"_s, u"a@x.y"_s});
        TriggerAndWait("actFilterDuplicate");
        FmMain->findChild<QAction *>(u"actUndo"_s)->trigger();
        QCOMPARE(List()->Count(), 2);
        QTest::keyClick(Area(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(Area(), u"b"_s);
        QVERIFY(!Child<QAction>(FmMain, "actRedo")->isEnabled());
        QTest::keyClick(Area(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Bytes(), "a@x.y\na@x.y\nb"_ba);
    }

    // Nothing is undone while a run changes the list: the command is off and
    // its keys do nothing; the run is one step once it ended.
    void noUndoDuringARun()
    {
        TAnswerAll answer;
        QByteArray text;
        for (int i = 0; i < 200000; ++i)
            text += "d" + QByteArray::number(i % 1000) + "@x.y\n";
        List()->AppendUtf8(text);
        const QByteArray before = Bytes();
        Child<QAction>(FmMain, "actFilterDuplicate")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        QVERIFY(!Child<QAction>(FmMain, "actUndo")->isEnabled());
        QTest::keyClick(FmMain, Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        QCOMPARE(List()->Count(), 1001);  // and the empty line after the last
        QVERIFY(Child<QAction>(FmMain, "actUndo")->isEnabled());
        Child<QAction>(FmMain, "actUndo")->trigger();
        QCOMPARE(Bytes(), before);
    }

    // A run over a million lines, half of them removed, taken back whole.
    void millionLineRun()
    {
        TAnswerAll answer;
        QByteArray text;
        text.reserve(30 << 20);
        for (int i = 0; i < 1000000; ++i)
            text += "user" + QByteArray::number(i / 2) + (i % 2 ? "@Example.com\n" : "@example.com\n");
        List()->AppendUtf8(text);
        const QByteArray before = Bytes();
        TriggerAndWait("actFilterDuplicate");
        QCOMPARE(List()->Count(), 500001);  // and the empty line after the last
        const QByteArray after = Bytes();
        // What the history holds for the run: the removed lines and a few
        // bytes for each, besides the import (which it holds nothing for).
        const qint64 removed = before.size() - after.size();
        QVERIFY2(Area()->UndoBytes() < removed + 4 * 500000, qPrintable(QString::number(Area()->UndoBytes())));
        Child<QAction>(FmMain, "actUndo")->trigger();
        QCOMPARE(Bytes(), before);
        QCOMPARE(List()->Count(), 1000001);
        Child<QAction>(FmMain, "actRedo")->trigger();
        QCOMPARE(Bytes(), after);
    }

    // The files of the command line are one step each.
    void commandLineImport()
    {
        StopProgram();
        TAnswerAll answer;
        AppStart::CreateForms();
        AppStart::ShowMainWindow(
            AppStart::ParseCommandLine({u"sorvanta"_s, FDir.filePath("start.txt"), FDir.filePath("breaks.txt")}));
        // Each file's lines and an empty line after them.
        QTRY_VERIFY_WITH_TIMEOUT(Bytes().endsWith("crlf@x.y\n\xc3\xbc@x.y\n\n"), 20000);
        const QByteArray both = Bytes();
        Child<QAction>(FmMain, "actUndo")->trigger();
        QVERIFY(Bytes().startsWith("ana@x.y\n") && Bytes().endsWith("ana@x.y\n\n"));
        Child<QAction>(FmMain, "actUndo")->trigger();
        QCOMPARE(Bytes(), QByteArray());
        Child<QAction>(FmMain, "actRedo")->trigger();
        Child<QAction>(FmMain, "actRedo")->trigger();
        QCOMPARE(Bytes(), both);
    }
};

SORVANTA_GUI_TEST_MAIN(TestUndo)
#include "tst_undo.moc"
