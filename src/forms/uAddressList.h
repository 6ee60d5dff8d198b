#pragma once
// The address list: the lines of the main window's text area. Every reader
// and writer of the list goes through this class.
//
// Text lines are the text area's blocks (CR LF, a lone CR and a lone LF all
// break lines). A last text line that is empty is not a line of the list.
// The whole text joins the text lines with CR LF.

#include "common/uDataType.h"

#include <QTextCursor>

class QPlainTextEdit;
class QTextDocument;

class TAddressList
{
public:
    explicit TAddressList(QPlainTextEdit *Memo);

    int Count() const;
    // Line i, whole; the empty text when there is no such line.
    QString Line(int Index) const;
    // Adds S at the end: S + line break when the text is empty or ends with a
    // line break, else line break + S.
    void Append(const QString &S);
    // Removes line i with the line break after it; the last text line loses
    // only its characters. An index out of range changes nothing.
    void Delete(int Index);
    void Clear();
    QString Text() const;
    TStringList Lines() const;
    // No character above U+0020 in the whole text.
    bool IsBlank() const;

    // Changes made between these two calls form one edit of the text area,
    // with one change notification at the end. Calls may nest.
    void BeginUpdate();
    void EndUpdate();

private:
    QTextDocument *Document() const;
    QTextCursor StartChange();
    void FinishChange(const QTextCursor &cursor);

    QPlainTextEdit *FMemo;
    QTextCursor FBatch;
    int FBatchDepth = 0;
};
