/*
 * Works on the text area's document directly and keeps no copy of the lines. A change takes its
 * cursor from StartChange, edits with it and hands it to FinishChange, which turns undo on again
 * and shows the caret. While a batch is open, the two only pass FBatch's position along, and
 * EndUpdate finishes once for all changes.
 */
#include "forms/uAddressList.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

TAddressList::TAddressList(QPlainTextEdit *Memo) : FMemo(Memo)
{
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setWordWrapMode(QTextOption::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QTextDocument *TAddressList::Document() const
{
    return FMemo->document();
}

int TAddressList::Count() const
{
    // "a", break, "b", break makes three blocks, the last one empty, so the count is 2; an empty
    // document has one empty block and counts 0.
    const QTextDocument *doc = Document();
    const int textLines = doc->blockCount();
    // A block's length counts its text and the break after it.
    return doc->lastBlock().length() <= 1 ? textLines - 1 : textLines;
}

QString TAddressList::Line(int Index) const
{
    if (Index < 0)
        return {};
    const QTextBlock block = Document()->findBlockByNumber(Index);
    return block.isValid() ? block.text() : QString();
}

QTextCursor TAddressList::StartChange()
{
    if (FBatchDepth > 0)
        return FBatch;
    // Program changes cannot be undone: switching undo off empties its history.
    Document()->setUndoRedoEnabled(false);
    return QTextCursor(Document());
}

void TAddressList::FinishChange(const QTextCursor &cursor)
{
    if (FBatchDepth > 0) {
        // StartChange gave out a copy, which moves on its own; its position is carried back so
        // that EndUpdate leaves the caret where the last change ended.
        FBatch.setPosition(cursor.position());
        return;
    }
    Document()->setUndoRedoEnabled(true);
    FMemo->setTextCursor(cursor);
    FMemo->ensureCursorVisible();
}

void TAddressList::Append(const QString &S)
{
    QTextCursor cursor = StartChange();
    cursor.movePosition(QTextCursor::End);
    // Asked before the insertion, which changes the last block. An empty document also counts as
    // ending with a break.
    const bool endsWithBreak = Document()->lastBlock().length() <= 1;
    // The text area turns CR LF, CR and LF into its own line breaks.
    cursor.insertText(endsWithBreak ? S + u'\n' : u'\n' + S);
    FinishChange(cursor);
}

void TAddressList::Delete(int Index)
{
    if (Index < 0)
        return;
    const QTextBlock block = Document()->findBlockByNumber(Index);
    if (!block.isValid())
        return;
    QTextCursor cursor = StartChange();
    const int start = block.position();
    const bool isLast = !block.next().isValid();
    cursor.setPosition(start);
    // In "a", break, "b", index 0 selects positions 0 to 2, break included; index 1 selects 2 to
    // 3, as no cursor can stand past the document's end.
    cursor.setPosition(start + block.length() - (isLast ? 1 : 0), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    FinishChange(cursor);
}

void TAddressList::Clear()
{
    QTextCursor cursor = StartChange();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    FinishChange(cursor);
}

QString TAddressList::Text() const
{
    QString text;
    for (QTextBlock block = Document()->begin(); block.isValid(); block = block.next()) {
        if (block != Document()->begin())
            text += u"\r\n";
        text += block.text();
    }
    return text;
}

TStringList TAddressList::Lines() const
{
    TStringList lines;
    // Count leaves out an empty last block, which Text keeps as a closing CR LF.
    const int n = Count();
    lines.reserve(n);
    QTextBlock block = Document()->begin();
    for (int i = 0; i < n && block.isValid(); ++i, block = block.next())
        lines.append(block.text());
    return lines;
}

bool TAddressList::IsBlank() const
{
    // The raw text separates blocks with U+2029, which is a line break here.
    const QString raw = Document()->toRawText();
    for (QChar c : raw)
        if (c.unicode() > 0x20 && c != QChar::ParagraphSeparator)
            return false;
    return true;
}

void TAddressList::BeginUpdate()
{
    if (FBatchDepth++ > 0)
        return;
    Document()->setUndoRedoEnabled(false);
    FBatch = QTextCursor(Document());
    FBatch.beginEditBlock();
}

void TAddressList::EndUpdate()
{
    if (FBatchDepth == 0 || --FBatchDepth > 0)
        return;
    FBatch.endEditBlock();
    const QTextCursor cursor = FBatch;
    FBatch = QTextCursor();
    // The depth is 0 by now, so FinishChange takes its full path instead of writing to FBatch.
    FinishChange(cursor);
}
