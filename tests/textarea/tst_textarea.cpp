// The program's text area as a user edits it, through real key and mouse
// events, and as a screen reader sees it, against Qt's own plain text field.

#include "common/uDataConst.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Where the caret is, as (line, index in the line).
QPoint Caret(TTextArea *area)
{
    int line = -1, index = -1;
    area->getCursorPosition(&line, &index);
    return QPoint(index, line);
}

// The point in the viewport of the character at (line, index).
QPoint PointOf(TTextArea *area, int line, int index)
{
    const long position = area->positionFromLineIndex(line, index);
    const int x = int(area->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position));
    const int y = int(area->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
    return QPoint(x + 1, y + 2);
}

QTestEventList Keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys)
{
    QTestEventList events;
    for (const auto &[key, modifiers] : keys)
        events.addKeyClick(key, modifiers);
    return events;
}

QTestEventList Typed(const QString &text)
{
    QTestEventList events;
    events.addKeyClicks(text);
    return events;
}

QTestEventList operator+(QTestEventList a, const QTestEventList &b)
{
    for (QTestEvent *e : b)
        a.append(e->clone());
    return a;
}

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;

}  // namespace

class TestTextArea : public QObject
{
    Q_OBJECT

    QWidget *FWindow = nullptr;
    TAddressList *FList = nullptr;
    TTextArea *FArea = nullptr;

private slots:
    void init()
    {
        FWindow = new QWidget;
        FWindow->resize(400, 300);
        FList = new TAddressList(FWindow);
        FArea = FList->Editor();
        FArea->setGeometry(0, 0, 400, 300);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow));
        FArea->setFocus();
        QApplication::clipboard()->clear();
    }
    void cleanup()
    {
        delete FList;
        delete FWindow;
    }

    // Each row: the text before (| marks the caret), what the user does, and
    // the text after with the caret.
    void editing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QTestEventList>("events");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("clipboard");

        QTest::newRow("typing") << "|" << Typed(u"a@b.c"_s) << "a@b.c|"
                                << "";
        QTest::newRow("Enter breaks the line") << "ab|cd" << Keys({{Qt::Key_Return, None}}) << "ab\n|cd"
                                               << "";
        QTest::newRow("Backspace") << "abc|" << Keys({{Qt::Key_Backspace, None}}) << "ab|"
                                   << "";
        QTest::newRow("Backspace joins lines") << "a\n|b" << Keys({{Qt::Key_Backspace, None}}) << "a|b"
                                               << "";
        QTest::newRow("Delete") << "|abc" << Keys({{Qt::Key_Delete, None}}) << "|bc"
                                << "";
        QTest::newRow("Home goes to the line start") << "  ab|c" << Keys({{Qt::Key_Home, None}}) << "|  abc"
                                                     << "";
        QTest::newRow("End") << "a\n|bc\nd" << Keys({{Qt::Key_End, None}}) << "a\nbc|\nd"
                             << "";
        QTest::newRow("Ctrl+Home") << "a\nb\nc|" << Keys({{Qt::Key_Home, Ctrl}}) << "|a\nb\nc"
                                   << "";
        QTest::newRow("Ctrl+End") << "|a\nb\nc" << Keys({{Qt::Key_End, Ctrl}}) << "a\nb\nc|"
                                  << "";
        QTest::newRow("Down and Up") << "a|bc\nxyz" << Keys({{Qt::Key_Down, None}, {Qt::Key_Right, None}})
                                     << "abc\nxy|z"
                                     << "";
        QTest::newRow("Page Down") << "|" + u"x\n"_s.repeated(200)
                                   << Keys({{Qt::Key_PageDown, None}, {Qt::Key_PageDown, None}, {Qt::Key_X, None}})
                                   << "pagedown"
                                   << "";
        QTest::newRow("Shift+Left selects, Delete removes")
            << "abcd|" << Keys({{Qt::Key_Left, Shift}, {Qt::Key_Left, Shift}, {Qt::Key_Delete, None}}) << "ab|"
            << "";
        QTest::newRow("Select All, then typing replaces")
            << "a\nb|\nc" << Keys({{Qt::Key_A, Ctrl}}) + Typed(u"z"_s) << "z|"
            << "";
        QTest::newRow("Copy") << "ab\ncd|" << Keys({{Qt::Key_A, Ctrl}, {Qt::Key_C, Ctrl}, {Qt::Key_End, Ctrl}})
                              << "ab\ncd|"
                              << "ab\ncd";
        QTest::newRow("Cut") << "ab|" << Keys({{Qt::Key_Left, Shift}, {Qt::Key_X, Ctrl}}) << "a|"
                             << "b";
        QTest::newRow("Cut and paste back")
            << "ab|" << Keys({{Qt::Key_A, Ctrl}, {Qt::Key_X, Ctrl}, {Qt::Key_V, Ctrl}, {Qt::Key_V, Ctrl}}) << "abab|"
            << "ab";
        QTest::newRow("Undo of typing") << "x|" << Typed(u"yz"_s) + Keys({{Qt::Key_Z, Ctrl}}) << "x|"
                                        << "";
        QTest::newRow("Redo with Ctrl+Y")
            << "x|" << Typed(u"yz"_s) + Keys({{Qt::Key_Z, Ctrl}, {Qt::Key_Y, Ctrl}}) << "xyz|"
            << "";
        QTest::newRow("Redo with Ctrl+Shift+Z")
            << "x|" << Typed(u"y"_s) + Keys({{Qt::Key_Z, Ctrl}, {Qt::Key_Z, Ctrl | Shift}}) << "xy|"
            << "";
        // A code editor's own bindings that do nothing in a list of addresses.
        QTest::newRow("no line transpose") << "a\nb|" << Keys({{Qt::Key_T, Ctrl}}) << "a\nb|"
                                           << "";
        QTest::newRow("no line duplicate") << "a|" << Keys({{Qt::Key_D, Ctrl}}) << "a|"
                                           << "";
        QTest::newRow("no line cut") << "a|" << Keys({{Qt::Key_L, Ctrl}}) << "a|"
                                     << "";
        QTest::newRow("no line delete") << "a|" << Keys({{Qt::Key_L, Ctrl | Shift}}) << "a|"
                                        << "";
        QTest::newRow("no line copy") << "a|" << Keys({{Qt::Key_T, Ctrl | Shift}}) << "a|"
                                      << "";
        QTest::newRow("no lower case") << "AB|" << Keys({{Qt::Key_Left, Shift}, {Qt::Key_U, Ctrl}, {Qt::Key_End, None}})
                                       << "AB|"
                                       << "";
        QTest::newRow("no upper case") << "ab|"
                                       << Keys({{Qt::Key_Left, Shift}, {Qt::Key_U, Ctrl | Shift}, {Qt::Key_End, None}})
                                       << "ab|"
                                       << "";
        QTest::newRow("no overtype") << "|ab" << Keys({{Qt::Key_Insert, None}}) + Typed(u"x"_s) << "x|ab"
                                     << "";
        QTest::newRow("no moving lines") << "a\nb|" << Keys({{Qt::Key_Up, Ctrl | Shift}}) << "a\nb|"
                                         << "";
    }
    void editing()
    {
        QFETCH(QString, before);
        QFETCH(QTestEventList, events);
        QFETCH(QString, after);
        QFETCH(QString, clipboard);
        const qsizetype caret = before.indexOf(u'|');
        FArea->SetPlainText(QString(before).remove(caret, 1));
        FArea->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)before.left(caret).toUtf8().size());
        events.simulate(FArea);
        if (after == u"pagedown") {
            // Two pages down from the top, typed there.
            QVERIFY(Caret(FArea).y() > 2);
            QCOMPARE(FArea->LineText(Caret(FArea).y()), u"xx"_s);
            return;
        }
        const QByteArray text = FArea->Bytes().toByteArray();
        const long position = FArea->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        QCOMPARE(QString::fromUtf8(text.left(position) + '|' + text.mid(position)), after);
        if (!clipboard.isEmpty())
            QCOMPARE(QApplication::clipboard()->text(), clipboard);
        QCOMPARE(FArea->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0L);
    }

    // Typing counts as a change of the list, once per key, and can be undone;
    // a program change after it is undone first, then the typing.
    void typingNotifiesOncePerKey()
    {
        QSignalSpy changes(FArea, &TTextArea::Changed);
        QTest::keyClicks(FArea, u"ab"_s);
        QCOMPARE(changes.count(), 2);
        QTest::keyClick(FArea, Qt::Key_Left);
        QCOMPARE(changes.count(), 2);
        QVERIFY(FArea->CanUndo());
        FList->Append(u"c"_s);
        QCOMPARE(FList->Utf8Text(), "ab\nc"_ba);
        QTest::keyClick(FArea, Qt::Key_Z, Ctrl);
        QCOMPARE(FList->Utf8Text(), "ab"_ba);
        QTest::keyClick(FArea, Qt::Key_Z, Ctrl);
        QCOMPARE(FList->Utf8Text(), ""_ba);
        QVERIFY(!FArea->CanUndo());
        QVERIFY(FArea->CanRedo());
    }

    // Zoom by key or by wheel does not exist here; Ctrl+wheel scrolls.
    void noZoom()
    {
        FArea->SetPlainText(u"x\n"_s.repeated(500));
        QTest::keyClick(FArea, Qt::Key_Plus, Ctrl);
        QTest::keyClick(FArea, Qt::Key_Minus, Ctrl);
        QWheelEvent wheel(QPointF(50, 50), FArea->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FArea->viewport(), &wheel);
        QCOMPARE(FArea->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0L);
        QVERIFY(FArea->firstVisibleLine() > 0);
    }

    // A paste with every kind of line break gives a line for each, as the list
    // counts them.
    void pasteMixedLineEndings()
    {
        QApplication::clipboard()->setText(u"a\r\nb\rc\nd\n\re"_s);
        QTest::keyClick(FArea, Qt::Key_V, Ctrl);
        QCOMPARE(FList->Lines(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u""_s, u"e"_s}));
        QCOMPARE(FList->Text(), u"a\r\nb\r\nc\r\nd\r\n\r\ne"_s);
    }

    void pasteOfAMillionLines()
    {
        QString text;
        for (int i = 0; i < 1000000; ++i)
            text += u"user"_s + QString::number(i) + u"@example.com\n"_s;
        QApplication::clipboard()->setText(text);
        QTest::keyClick(FArea, Qt::Key_V, Ctrl);
        QCOMPARE(FList->Count(), 1000000);
        QCOMPARE(FList->Line(999999), u"user999999@example.com"_s);
        QTest::keyClick(FArea, Qt::Key_Z, Ctrl);
        QCOMPARE(FList->Count(), 0);
    }

    // A very long line shows only its start, with a label; what reads the
    // text, copies it or undoes an edit of it gets the line whole.
    void veryLongLine()
    {
        QByteArray longLine;
        while (longLine.size() < (1 << 20))
            longLine += "user" + QByteArray::number(longLine.size()) + "@example.com, ";
        const QByteArray whole = "first@a.b\n" + longLine + "\nlast@c.d\n";
        FList->AppendUtf8("first@a.b\n" + longLine + "\nlast@c.d");
        QCOMPARE(FList->Count(), 3);
        QVERIFY(FArea->HasHiddenText());
        QVERIFY(FArea->ByteLength() < 2 * TLongLines::ShownBytes);
        QCOMPARE(FList->Utf8Text(), whole);
        QCOMPARE(FList->Line(1).toUtf8(), longLine);
        QCOMPARE(FList->Lines().at(1).toUtf8(), longLine);
        QCOMPARE(FList->Text().toUtf8(), QByteArray(whole).replace("\n", "\r\n"));
        const int marker = FArea->StoredLineBytes(1).lastIndexOf('\xF4');
        QVERIFY(marker > 0);
        QByteArray label(100, 0);
        label.resize(FArea->SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION,
                                          FArea->StoredLineBytes(1).mid(marker).constData(), label.data()));
        QCOMPARE(QString::fromUtf8(label), DataConst::LongLineRest.arg(QLocale().toString(longLine.size() - marker)));

        // Copied whole.
        FArea->selectAll();
        FArea->copy();
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), whole);

        // Deleted by the user and taken back: whole again.
        QTest::keyClick(FArea, Qt::Key_Delete);
        QCOMPARE(FList->Count(), 0);
        QTest::keyClick(FArea, Qt::Key_Z, Ctrl);
        QCOMPARE(FList->Utf8Text(), whole);

        // Lines around it deleted in one change: it stays whole.
        FList->DeleteLines({0, 2});
        QCOMPARE(FList->Utf8Text(), longLine + "\n");
        QVERIFY(FArea->HasHiddenText());
        // Deleted by the program, and taken back: whole again.
        FList->Delete(0);
        QCOMPARE(FList->Utf8Text(), QByteArray());
        QVERIFY(!FArea->HasHiddenText());
        FArea->Undo();
        QCOMPARE(FList->Utf8Text(), longLine + "\n");
        QVERIFY(FArea->HasHiddenText());
    }

    // Random edits of the user in and around long lines (pastes of long and
    // short text, typing, deleting, breaking lines) are taken back whole by
    // undo and made again by redo.
    void veryLongLinesUndoneAndRedone()
    {
        QRandomGenerator random(29);
        QByteArray start;
        for (int i = 0; i < 4; ++i)
            start += QByteArray(20000 + 1000 * i, char('a' + i)) + "\nshort" + QByteArray::number(i) + "@x.y\n";
        FList->AppendUtf8(start);
        const QByteArray before = FList->Utf8Text().toByteArray();
        QList<QByteArray> states{before};
        for (int step = 0; step < 40; ++step) {
            const long length = FArea->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            // A caret between characters (a label is one character of four bytes).
            long at = random.bounded(int(length + 1));
            at = FArea->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, (unsigned long)at + 1);
            FArea->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)std::min(at, length));
            switch (random.bounded(5)) {
            case 0:
                QApplication::clipboard()->setText(QString(random.bounded(1, 30000), QChar(u'A' + random.bounded(26))));
                QTest::keyClick(FArea, Qt::Key_V, Ctrl);
                break;
            case 1:
                QApplication::clipboard()->setText(u"p@q.r\n"_s);
                QTest::keyClick(FArea, Qt::Key_V, Ctrl);
                break;
            case 2:
                QTest::keyClicks(FArea, u"t@u.v"_s);
                break;
            case 3:
                QTest::keyClick(FArea, random.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
                break;
            default:
                QTest::keyClick(FArea, Qt::Key_Return);
                break;
            }
            if (FList->Utf8Text() != states.back())
                states.append(FList->Utf8Text().toByteArray());
        }
        QVERIFY(states.size() > 20);
        QVERIFY(FArea->HasHiddenText());
        // Every state comes back, in order, on the way back and forth.
        for (qsizetype i = states.size() - 1; i > 0; --i) {
            QCOMPARE(FList->Utf8Text(), states[i]);
            QTest::keyClick(FArea, Qt::Key_Z, Ctrl);
        }
        QCOMPARE(FList->Utf8Text(), before);
        for (qsizetype i = 1; i < states.size(); ++i) {
            QTest::keyClick(FArea, Qt::Key_Y, Ctrl);
            QCOMPARE(FList->Utf8Text(), states[i]);
        }
    }

    // A character that a long line's label uses, coming in by every way the
    // user has (paste, a key, an input method): it reads back as itself, the
    // long line keeps its rest, and undo and redo take each step back whole.
    void labelCharacterComingIn_data()
    {
        QTest::addColumn<int>("way");  // 0 paste, 1 key, 2 input method
        QTest::newRow("pasted") << 0;
        QTest::newRow("typed") << 1;
        QTest::newRow("from an input method") << 2;
    }
    void labelCharacterComingIn()
    {
        QFETCH(int, way);
        const QByteArray longLine(20000, 'a');
        FList->AppendUtf8(longLine + "\n");
        const QByteArray stored = FArea->StoredLineBytes(0);
        const QString label = QString::fromUtf8(stored.right(4));
        QVERIFY(label.size() == 2 && label[0].isHighSurrogate());
        FArea->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QList<QByteArray> states{FList->Utf8Text().toByteArray()};
        const auto enter = [&](const QString &text) {
            if (way == 0) {
                QApplication::clipboard()->setText(text);
                QTest::keyClick(FArea, Qt::Key_V, Ctrl);
            } else if (way == 1) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
                QApplication::sendEvent(FArea, &press);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
                QApplication::sendEvent(FArea, &release);
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(text);
                QApplication::sendEvent(FArea, &commit);
            }
            states.append(FList->Utf8Text().toByteArray());
        };
        const QByteArray base = states[0], c = label.toUtf8();
        enter(label);
        QCOMPARE(states.back(), base + c);
        enter(u"x"_s + label + u"y"_s);
        QCOMPARE(states.back(), base + c + "x" + c + "y");
        // Next to the label itself.
        FArea->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)stored.size());
        enter(label);
        const QByteArray whole = longLine + c + base.mid(longLine.size()) + c + "x" + c + "y";
        QCOMPARE(states.back(), whole);
        QCOMPARE(FList->Line(0).toUtf8(), longLine + c);
        QCOMPARE(FList->Line(FList->Count() - 1).toUtf8(), c + "x" + c + "y");
        FArea->selectAll();
        FArea->copy();
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), whole);

        for (qsizetype i = states.size() - 1; i > 0; --i) {
            QCOMPARE(FList->Utf8Text(), states[i]);
            QTest::keyClick(FArea, Qt::Key_Z, Ctrl);
        }
        QCOMPARE(FList->Utf8Text(), states[0]);
        for (qsizetype i = 1; i < states.size(); ++i) {
            QTest::keyClick(FArea, Qt::Key_Y, Ctrl);
            QCOMPARE(FList->Utf8Text(), states[i]);
        }
        // A program change that drops what undo held leaves the text as it is.
        FList->Append(u"next@a.b"_s);
        QCOMPARE(FList->Utf8Text(), whole + "\nnext@a.b");
    }

    // Every marker character in the list but one, which the label of a long
    // line then takes; that one character arriving finds no stand-in. A
    // program change puts the tail back into its line and appends the text;
    // the user's paste, which undo could take back, does not happen.
    void lastMarkerCharacterArriving_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("appended by the program") << false;
        QTest::newRow("pasted") << true;
    }
    void lastMarkerCharacterArriving()
    {
        QFETCH(bool, pasted);
        QByteArray all;
        for (char32_t c = 0x40000; c < 0x10FFFD; ++c)
            if (TLongLines::IsMarkerCharacter(c))
                all += QStringView(QChar::fromUcs4(c)).toUtf8() + "\n";
        FList->AppendUtf8(all);
        const QByteArray longLine(20000, 'a');
        FList->AppendUtf8(longLine);
        QVERIFY(FArea->HasHiddenText());
        const QByteArray before = FList->Utf8Text().toByteArray();
        const QByteArray last = QStringView(QChar::fromUcs4(char32_t(0x10FFFD))).toUtf8();
        QCOMPARE(FArea->StoredLineBytes(FArea->LineCount() - 2).right(4), last);
        if (pasted) {
            FArea->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
            QApplication::clipboard()->setText(QString::fromUtf8("x" + last));
            QTest::keyClick(FArea, Qt::Key_V, Ctrl);
            QCOMPARE(FList->Utf8Text(), before);
            QVERIFY(FArea->HasHiddenText());
        } else {
            FList->AppendUtf8("x" + last);
            QCOMPARE(FList->Utf8Text(), before + "x" + last + "\n");
            QCOMPARE(FArea->LineBytes(FArea->LineCount() - 3), longLine);
            QCOMPARE(FArea->StoredLineBytes(FArea->LineCount() - 3), longLine);
        }
    }

    // A long line pasted by the user, or appended in pieces, the way a file
    // is imported.
    void veryLongLineArriving()
    {
        const QByteArray longLine(300000, 'x');
        QApplication::clipboard()->setText(QString::fromLatin1(longLine));
        QTest::keyClick(FArea, Qt::Key_V, Ctrl);
        QVERIFY(FArea->ByteLength() < 2 * TLongLines::ShownBytes);
        QCOMPARE(FList->Utf8Text(), longLine);
        QTest::keyClick(FArea, Qt::Key_Z, Ctrl);
        QCOMPARE(FList->Utf8Text(), QByteArray());

        FList->AppendPieces(
            [](const TAddressList::TPieceSink &sink) {
                for (char c = 'a'; c <= 'j'; ++c)
                    sink(QByteArray(100000, c));
                sink("\nnext@a.b");
            },
            1000000);
        QCOMPARE(FList->Count(), 2);
        QVERIFY(FArea->ByteLength() < 2 * TLongLines::ShownBytes);
        QCOMPARE(FArea->StoredLineBytes(0).count('\xF4'), 1);
        QCOMPARE(FList->Line(0).size(), 1000000);
        QCOMPARE(FList->Line(1), u"next@a.b"_s);
    }

    // Whether the text may hold other than ASCII characters follows every
    // way text comes in, and is forgotten when the text empties.
    void nonAsciiIsNoticed()
    {
        const auto type = [this](const QString &text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QApplication::sendEvent(FArea, &press);
        };
        // What a screen reader is told the text holds, in UTF-16 code units.
        QAccessibleTextInterface *told = QAccessible::queryAccessibleInterface(FArea)->textInterface();
        const auto toldRight = [&] {
            return told->characterCount() == QString::fromUtf8(FArea->Bytes()).size()
                   && told->cursorPosition()
                          == QString::fromUtf8(
                                 FArea->Bytes().first(FArea->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)))
                                 .size();
        };
        FList->AppendUtf8("a@b.c\nd@e.f");
        type(u"x@y.z"_s);
        QVERIFY(!FArea->MayHoldNonAscii());
        QVERIFY(toldRight());
        type(u"\u00E9"_s);
        QVERIFY(FArea->MayHoldNonAscii());
        type(u"z"_s);
        QVERIFY(toldRight());
        FList->Clear();
        QVERIFY(!FArea->MayHoldNonAscii());
        QApplication::clipboard()->setText(u"b\U0001F600@c.d"_s);
        QTest::keyClick(FArea, Qt::Key_V, Ctrl);
        QVERIFY(FArea->MayHoldNonAscii());
        QVERIFY(toldRight());
        FList->Clear();
        FList->AppendUtf8("a@b.c\n");
        QVERIFY(!FArea->MayHoldNonAscii());
        QVERIFY(toldRight());
        FList->AppendUtf8("\xC3\xA9@b.c\n");
        QVERIFY(FArea->MayHoldNonAscii());
        QVERIFY(toldRight());
    }

    // The room a much shorter text no longer uses goes back to the system;
    // the text stays, and the room can be filled again.
    void unusedRoomHandedBack()
    {
        QByteArray lines;
        for (int i = 0; lines.size() < (24 << 20); ++i)
            lines += "user" + QByteArray::number(i) + "@example.com\n";
        FList->AppendUtf8(lines);
        const int count = FList->Count();
        std::vector<int> gone(count - 10);
        std::iota(gone.begin(), gone.end(), 5);
        FList->DeleteLines(gone);
        const QByteArray left = FList->Utf8Text().toByteArray();
        QCOMPARE(FList->Count(), 10);
        FArea->HandBackUnusedRoom();
        QCOMPARE(FList->Utf8Text(), left);
        FList->AppendUtf8(lines);
        QCOMPARE(FList->Utf8Text(), left + lines + "\n");
        QCOMPARE(FList->Line(count + 5), u"user%1@example.com"_s.arg(count - 5));
    }

    void mouseSelection()
    {
        FArea->SetPlainText(u"first@a.b\nsecond@c.d\nthird@e.f"_s);
        QTest::mousePress(FArea->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(FArea, 0, 0));
        QTest::mouseMove(FArea->viewport(), PointOf(FArea, 1, 6));
        QTest::mouseRelease(FArea->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(FArea, 1, 6));
        QCOMPARE(FArea->selectedText(), u"first@a.b\nsecond"_s);
        // Shift + click extends from the caret.
        QTest::mouseClick(FArea->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(FArea, 2, 0));
        QTest::mouseClick(FArea->viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(FArea, 2, 9));
        QCOMPARE(FArea->selectedText(), u"third@e.f"_s);
    }

    // The context menu offers the editing commands and they work.
    void contextMenu()
    {
        FArea->SetPlainText(u"a@b.c"_s);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                FArea->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(FArea->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList seen;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                seen << action->text().remove(u'&').section(u'\t', 0, 0);
        for (QAction *action : menu->actions())
            if (action->text().remove(u'&').startsWith(u"Select All"_s))
                action->trigger();
        menu->close();
        QCOMPARE(seen,
                 (QStringList{u"Undo"_s, u"Redo"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s, u"Select All"_s}));
        QCOMPARE(FArea->selectedText(), u"a@b.c"_s);
    }

    // What a screen reader asks, answered as Qt's own plain text field
    // answers it for the same text, caret and selection.
    void accessibleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");  // offsets in UTF-16 code units
        QTest::addColumn<int>("anchor");
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("one line, caret at the end") << "a@b.c" << 5 << 5;
        QTest::newRow("second line") << "a@b.c\nd@e.f\ng" << 8 << 8;
        QTest::newRow("on a break") << "ab\ncd" << 2 << 2;
        QTest::newRow("empty line") << "ab\n\ncd" << 3 << 3;
        QTest::newRow("after a last break") << "ab\n" << 3 << 3;
        QTest::newRow("accents") << u"é@ü.de\nñ"_s << 8 << 8;
        QTest::newRow("outside the BMP") << u"a\U0001F600b\nc"_s << 3 << 3;
        QTest::newRow("CJK") << u"用户@例子.中国\nx"_s << 4 << 4;
        QTest::newRow("selection over lines") << "abc\ndef\nghi" << 9 << 2;
        QTest::newRow("selection backwards") << "abc\ndef" << 1 << 6;
    }
    void accessibleText()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, anchor);
        QPlainTextEdit reference(FWindow);
        reference.setPlainText(text);
        QTextCursor cursor(reference.document());
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        reference.setTextCursor(cursor);

        FArea->SetPlainText(text);
        const auto bytesAt = [&](int offset) { return (unsigned long)text.left(offset).toUtf8().size(); };
        FArea->SendScintilla(QsciScintillaBase::SCI_SETSEL, bytesAt(anchor), long(bytesAt(caret)));

        QAccessibleInterface *expected = QAccessible::queryAccessibleInterface(&reference);
        QAccessibleInterface *actual = QAccessible::queryAccessibleInterface(FArea);
        QVERIFY(expected && actual);
        QCOMPARE(actual->role(), expected->role());
        QCOMPARE(actual->state().multiLine, expected->state().multiLine);
        QCOMPARE(actual->state().editable, expected->state().editable);
        QCOMPARE(actual->text(QAccessible::Value), expected->text(QAccessible::Value));
        QAccessibleTextInterface *want = expected->textInterface();
        QAccessibleTextInterface *got = actual->textInterface();
        QVERIFY(want && got);
        QCOMPARE(got->characterCount(), want->characterCount());
        QCOMPARE(got->cursorPosition(), want->cursorPosition());
        QCOMPARE(got->selectionCount(), want->selectionCount());
        int wantStart = -1, wantEnd = -1, gotStart = -2, gotEnd = -2;
        want->selection(0, &wantStart, &wantEnd);
        got->selection(0, &gotStart, &gotEnd);
        QCOMPARE(gotStart, wantStart);
        QCOMPARE(gotEnd, wantEnd);
        QCOMPARE(got->text(0, got->characterCount()), want->text(0, want->characterCount()));
        // The line at the caret, and at every offset of the text.
        for (int offset = 0; offset <= want->characterCount(); ++offset) {
            if (offset > 0 && text[offset - 1].isHighSurrogate())
                continue;  // not a place between two characters
            for (auto boundary : {QAccessible::LineBoundary, QAccessible::CharBoundary}) {
                wantStart = wantEnd = gotStart = gotEnd = -1;
                const QString wantText = want->textAtOffset(offset, boundary, &wantStart, &wantEnd);
                const QString gotText = got->textAtOffset(offset, boundary, &gotStart, &gotEnd);
                QCOMPARE(gotText, wantText);
                QCOMPARE(gotStart, wantStart);
                QCOMPARE(gotEnd, wantEnd);
            }
        }
        // Moving the caret through the interface moves the area's caret.
        got->setCursorPosition(0);
        QCOMPARE(FArea->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
        got->setSelection(0, 0, got->characterCount());
        QCOMPARE(FArea->selectedText(), text);
    }

    // Questions about a caret at the end of a long list, with the lines
    // deleted before it, answer from the list as it is now.
    void accessibleTextOfALongList()
    {
        QStringList lines;
        for (int i = 0; i < 200000; ++i)
            lines << u"user%1@example.com"_s.arg(i);
        FList->AppendLines(lines);
        QAccessibleTextInterface *got = QAccessible::queryAccessibleInterface(FArea)->textInterface();
        const int count = got->characterCount();
        FList->BeginUpdate();
        for (int i = 199999; i >= 0; i -= 2)
            FList->Delete(i);
        FList->EndUpdate();
        QVERIFY(got->characterCount() < count);
        FArea->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)FArea->LineStart(99999));
        int start = -1, end = -1;
        QCOMPARE(got->textAtOffset(got->cursorPosition(), QAccessible::LineBoundary, &start, &end),
                 u"user199998@example.com"_s);
        QCOMPARE(end, got->characterCount() - 1);
    }
};

QTEST_MAIN(TestTextArea)
#include "tst_textarea.moc"
