// The address list over a real text area: line model, append, delete, clear,
// and what program changes do to the text area.

#include "filters/uListText.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {
// Test texts write the line break CR LF as "|".
QString Crlf(QString s)
{
    // The replacement works on the by-value copy, so the caller's string stays as it was. "a|b"
    // becomes "a\r\nb", while a lone \n or \r passes through unchanged. A test text therefore
    // cannot hold a literal "|".
    return s.replace(u'|', QStringLiteral("\r\n"));
}
}  // namespace

// QTest runs init() and cleanup() around each data row as well as each plain test, so no text,
// caret position or undo step carries over from one row to the next. A slot ending in _data fills
// the table that the slot of the same name reads with QFETCH.
class TestAddressList : public QObject
{
    Q_OBJECT

    TTextArea *FMemo = nullptr;
    TAddressList *FList = nullptr;

    // Writes to the text area rather than through the list, so what the list then reports has been
    // read from the editor it sits on.
    void SetText(const QString &text) { FMemo->SetPlainText(Crlf(text)); }

private slots:
    void init()
    {
        // The list comes first because the editor is obtained from it. It has no parent, so
        // cleanup() has to delete it.
        FList = new TAddressList(nullptr);
        FMemo = FList->Editor();
    }
    void cleanup()
    {
        // List and editor are deleted separately, list first. This relies on the list's destructor
        // leaving the editor alive; if it deleted the editor too, the second delete would free it
        // twice.
        delete FList;
        delete FMemo;
    }

    void count_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // The line model: a break ends a line and does not start another. So "a" and "a|" both
        // count 1, "a||" counts 2 because the second break ends an empty line, "|" counts 1 and an
        // empty text counts 0.
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("a") << "a" << QStringList{"a"};
        QTest::newRow("a|") << "a|" << QStringList{"a"};
        QTest::newRow("a|b") << "a|b" << QStringList{"a", "b"};
        QTest::newRow("a|b|") << "a|b|" << QStringList{"a", "b"};
        QTest::newRow("a||") << "a||" << QStringList{"a", ""};
        QTest::newRow("|") << "|" << QStringList{""};
        QTest::newRow("a||b") << "a||b" << QStringList{"a", "", "b"};
        QTest::newRow("three empty lines") << "|||" << QStringList{"", "", ""};
        QTest::newRow("lone LF and CR break too") << "a\nb\rc" << QStringList{"a", "b", "c"};
    }
    void count()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        SetText(text);
        // The count is checked first: a failed QCOMPARE returns from the function, so the loop
        // below indexes only lines that exist.
        QCOMPARE(FList->Count(), lines.size());
        QCOMPARE(FList->Lines(), lines);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(FList->Line(i), lines[i]);
        QCOMPARE(FList->Line(lines.size() + 3), QString());
        QCOMPARE(FList->Line(-1), QString());
    }

    void append_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("count");
        // On an empty or finished text the appended text gets a break behind it: "x" gives "x|".
        // After an unfinished line the break goes in front instead, and none follows: "a" and "x"
        // give "a|x".
        QTest::newRow("x to empty") << ""
                                    << "x"
                                    << "x|" << 1;
        QTest::newRow("y after x|") << "x|"
                                    << "y"
                                    << "x|y|" << 2;
        QTest::newRow("x to a") << "a"
                                << "x"
                                << "a|x" << 2;
        // The break behind is added even when the appended text already ends in one, so "x|y|"
        // becomes "x|y||" and counts a third, empty line.
        QTest::newRow("x|y| to empty") << ""
                                       << "x|y|"
                                       << "x|y||" << 3;
        QTest::newRow("x|y| to a") << "a"
                                   << "x|y|"
                                   << "a|x|y|" << 3;
        // Only the separating break is added here. It finishes "a" without starting a line, so the
        // count stays 1.
        QTest::newRow("empty to a") << "a"
                                    << ""
                                    << "a|" << 1;
        QTest::newRow("empty to empty") << ""
                                        << ""
                                        << "|" << 1;
    }
    void append()
    {
        QFETCH(QString, before);
        QFETCH(QString, appended);
        QFETCH(QString, after);
        QFETCH(int, count);
        SetText(before);
        FList->Append(Crlf(appended));
        // Text() is expected with CR LF at its breaks, whereas Utf8Text() is compared with plain
        // LF further down.
        QCOMPARE(FList->Text(), Crlf(after));
        QCOMPARE(FList->Count(), count);
    }

    // An import's cells gathered in pieces and appended as one change: one
    // line a cell, more where a cell holds breaks, after what the list holds.
    void appendGatheredPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("into an empty list") << "" << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("after a finished line") << "x|" << QStringList{"a"} << QStringList{"x", "a"};
        QTest::newRow("after an unfinished line") << "x" << QStringList{"a", "b"} << QStringList{"x", "a", "b"};
        // CR LF, a lone CR and a lone LF each split a cell, so three cells make six lines.
        QTest::newRow("breaks inside a cell")
            << "" << QStringList{"a\r\nb", "c\rd", "e\nf"} << QStringList{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("non-ASCII") << "" << QStringList{u"ünï@exämple.com"_qs} << QStringList{u"ünï@exämple.com"_qs};
        // more than one piece of 4 MiB
        QStringList many;
        // The addresses, with one byte each for a break, come to about 6.8 million bytes, which is
        // more than the 4,194,304 of one piece.
        for (int i = 0; i < 300000; ++i)
            many << QStringLiteral("user%1@example.com").arg(i);
        QTest::newRow("several pieces") << "x" << many << QStringList{"x"} + many;
    }
    void appendGatheredPieces()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, lines);
        SetText(text);
        TAddressList::TPieces pieces;
        QVERIFY(pieces.IsEmpty());
        qint64 bytes = 0;
        for (const QString &cell : cells) {
            const QByteArray utf8 = cell.toUtf8();
            pieces.Add(utf8);
            // Counts UTF-8 bytes, not characters, plus one for the break that goes with each cell:
            // "a" and "b" make 4. A break needed to finish the list's own last line is not
            // included.
            bytes += utf8.size() + 1;
        }
        QVERIFY(!pieces.IsEmpty());
        // The spy is created after SetText(), so the change made by the setup is not counted.
        QSignalSpy changed(FMemo, &TTextArea::Changed);
        FList->AppendPieces(pieces, bytes);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(FList->Lines(), lines);
    }

    void deleteAt_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after");
        QTest::newRow("line 1 of a|b") << "a|b" << 1 << "a|";
        QTest::newRow("line 0 of a|b") << "a|b" << 0 << "b";
        QTest::newRow("line 1 of a|b|") << "a|b|" << 1 << "a|";
        QTest::newRow("line 5 of a|b") << "a|b" << 5 << "a|b";
        QTest::newRow("negative") << "a|b" << -1 << "a|b";
        QTest::newRow("only line") << "a" << 0 << "";
        QTest::newRow("empty middle line") << "a||b" << 1 << "a|b";
    }
    void deleteAt()
    {
        QFETCH(QString, before);
        QFETCH(int, index);
        QFETCH(QString, after);
        SetText(before);
        FList->Delete(index);
        QCOMPARE(FList->Text(), Crlf(after));
    }

    // Many lines in one change give the text that deleting them one by one,
    // from the last to the first, gives.
    void deleteLines_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QList<int>>("indices");
        // Indices run from last to first, so that in the one-by-one pass a deletion does not shift
        // the lines still to be deleted.
        QTest::newRow("first and last") << "a|b|c|d" << QList<int>{3, 0};
        QTest::newRow("last text line keeps the break before it") << "a|b|c" << QList<int>{2, 1};
        QTest::newRow("every line") << "a|b|c|" << QList<int>{2, 1, 0};
        QTest::newRow("gaps") << "a|b|c|d|e|f" << QList<int>{5, 3, 1};
        QTest::newRow("out of range skipped") << "a|b" << QList<int>{7, 1, -1};
        QTest::newRow("mixed breaks, empty and non-ASCII lines") << u"ä\r|\n\n|😀|x"_qs << QList<int>{4, 2, 1};
        QTest::newRow("nothing") << "a|b" << QList<int>{};
    }
    void deleteLines()
    {
        QFETCH(QString, before);
        QFETCH(QList<int>, indices);
        SetText(before);
        for (const int i : indices)
            FList->Delete(i);
        // The result of the single deletions becomes the expected value, so the table needs no
        // column for it.
        const QString oneByOne = FMemo->PlainText();
        SetText(before);
        QSignalSpy changes(FMemo, &TTextArea::Changed);
        FList->DeleteLines(std::vector<int>(indices.begin(), indices.end()));
        QCOMPARE(FMemo->PlainText(), oneByOne);
        // An empty set of indices must not emit Changed at all.
        QCOMPARE(changes.size(), indices.isEmpty() ? 0 : 1);
    }

    // Deletions and replacements in one change, every index a line of the
    // text before it, as a run's round makes them: a replaced line keeps its
    // break, and one line may become several.
    void editLines_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("edits");  // "i" deletes line i, "i=text" replaces it ("/" a break)
        QTest::addColumn<QString>("after");
        QTest::newRow("one becomes two") << "a|x <b@c.d>, e@f.g|h" << QStringList{"1=b@c.d/e@f.g"} << "a|b@c.d|e@f.g|h";
        QTest::newRow("replace and delete") << "a|b|c|d" << QStringList{"3=D", "2", "0=A/A2"} << "A|A2|b|D";
        QTest::newRow("last text line, no break after it") << "a|b" << QStringList{"1=x/y"} << "a|x|y";
        // "0=" replaces the line with nothing and keeps its break, giving "|b"; a plain "0" would
        // delete the line and leave "b".
        QTest::newRow("replaced by nothing keeps an empty line") << "a|b" << QStringList{"0="} << "|b";
        QTest::newRow("non-ASCII") << u"\u00e4|\U0001F600|x"_qs << QStringList{u"1=\u00f6/\u00fc"_qs, "0"}
                                   << u"\u00f6|\u00fc|x"_qs;
        QTest::newRow("last line goes, the break before it stays") << "a|b" << QStringList{"1"} << "a|";
        QTest::newRow("out of range skipped") << "a|b" << QStringList{"5", "-1", "0"} << "b";
        QTest::newRow("of two changes of a line the first counts") << "a|b" << QStringList{"0=x", "0"} << "x|b";
        QTest::newRow("every line") << "a|b|c" << QStringList{"2", "1", "0"} << "";
    }
    // The list's changes as a window's run makes them on the text area, and
    // as a run without a window makes them on the list's text: the same text.
    void editLines()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, edits);
        QFETCH(QString, after);
        SetText(before);
        std::vector<TAddressList::TLineEdit> list;
        for (const QString &edit : edits) {
            // Only the first "=" separates index from text. Without one, just the index is set,
            // which makes the edit a deletion.
            const qsizetype eq = edit.indexOf(u'=');
            if (eq < 0)
                list.push_back({edit.toInt()});
            else
                list.push_back({edit.left(eq).toInt(), true, edit.mid(eq + 1).replace(u'/', u'\n').toUtf8()});
        }
        // The bytes are copied and EditedText() is run before EditLines(), which changes the text
        // area and takes the list by move.
        const QByteArray stored = FMemo->Bytes().toByteArray();
        const QByteArray edited = EditedText(stored, list);
        QSignalSpy changes(FMemo, &TTextArea::Changed);
        FList->EditLines(std::move(list));
        QCOMPARE(FList->Text(), Crlf(after));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(edited, FMemo->Bytes().toByteArray());
    }

    void blank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("empty lines") << "|||" << true;
        // Control characters such as \x01 count as blank, but the no-break space in the next row
        // does not.
        QTest::newRow("blanks and tabs") << " \t| \x01|" << true;
        QTest::newRow("no-break space") << u"\u00a0"_qs << false;
        QTest::newRow("one letter") << "  |x|" << false;
    }
    void blank()
    {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        SetText(text);
        QCOMPARE(FList->IsBlank(), blank);
    }

    void longLinesAreKeptWhole()
    {
        const QString longLine(5000, u'x');
        FList->Append(longLine);
        QCOMPARE(FList->Count(), 1);
        QCOMPARE(FList->Line(0), longLine);
        QCOMPARE(FList->Lines(), QStringList{longLine});
    }

    // Each program change is one step of the history the user's edits are
    // in; the caret goes to the change.
    void programChangesAreUndoneAndMoveTheCaret()
    {
        FMemo->insert(QStringLiteral("typed"));
        QVERIFY(FMemo->CanUndo());
        FList->Append(QStringLiteral("x"));
        QVERIFY(FMemo->CanUndo());
        // SCI_GETCURRENTPOS is a byte position, hence the comparison with the byte length: the
        // caret stands at the end of the appended text.
        QCOMPARE(FMemo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), FMemo->ByteLength());
        // One undo takes back both the "x" and the break that Append() put before it, leaving
        // "typed".
        FMemo->Undo();
        QCOMPARE(FList->Utf8Text(), QByteArrayView("typed"));
        FMemo->Undo();
        QCOMPARE(FList->Utf8Text(), QByteArrayView(""));
        QVERIFY(!FMemo->CanUndo());
        FMemo->Redo();
        FMemo->Redo();
        QCOMPARE(FList->Utf8Text(), QByteArrayView("typed\nx"));
        QVERIFY(!FMemo->CanRedo());

        SetText("a|b|c|");
        FMemo->insert(QStringLiteral("z"));
        FList->Delete(1);
        int caretLine = -1, caretIndex = -1;
        FMemo->getCursorPosition(&caretLine, &caretIndex);
        QCOMPARE(caretLine, 1);
        FMemo->Undo();
        QCOMPARE(FList->Utf8Text(), QByteArrayView("za\nb\nc\n"));

        FList->Clear();
        QCOMPARE(FList->Count(), 0);
        FMemo->Undo();
        QCOMPARE(FList->Utf8Text(), QByteArrayView("za\nb\nc\n"));
    }

    void oneUpdateIsOneChange()
    {
        SetText("a|b|c|d|e|");
        QSignalSpy changes(FMemo, &TTextArea::Changed);
        FList->BeginUpdate();
        // Deleting 4, 2 and 0 in descending order removes "e", "c" and "a", because the lower
        // indices are still valid after each call.
        FList->Delete(4);
        FList->Delete(2);
        FList->Delete(0);
        QCOMPARE(changes.count(), 0);
        FList->EndUpdate();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(FList->Lines(), (QStringList{"b", "d"}));
        // and one step of the history.
        FMemo->Undo();
        QCOMPARE(FList->Lines(), (QStringList{"a", "b", "c", "d", "e"}));
    }

    void resizingKeepsLines()
    {
        // The first line is far wider than 80 pixels. Count() must give lines of the text, not
        // rows on the screen, so both widths have to report 3.
        SetText(QString(300, u'x') + "|b|c");
        FMemo->resize(80, 60);
        FMemo->show();
        QCOMPARE(FList->Count(), 3);
        FMemo->resize(800, 600);
        QCOMPARE(FList->Count(), 3);
        QCOMPARE(FList->Line(1), QStringLiteral("b"));
    }
};

// QTEST_MAIN sets up the application object that the text area, a widget, needs before init() can
// create it.
QTEST_MAIN(TestAddressList)
#include "tst_addresslist.moc"
