#pragma once
// The address list: the lines of the main window's text area. Every reader
// and writer of the list goes through this class.
//
// Text lines end at CR LF, a lone CR or a lone LF. A last text line that is
// empty is not a line of the list. The whole text joins the text lines with
// CR LF.

#include "common/uDataType.h"
#include "common/uLineEdit.h"

#include <QByteArray>

#include <functional>
#include <vector>

class QWidget;
class TTextArea;

class TAddressList
{
public:
    // The list over a new text area, a child of `parent`.
    explicit TAddressList(QWidget *parent);

    // The text area underneath, for placing it in a window and for its
    // change notification.
    TTextArea *Editor() const { return FEditor; }

    int Count() const;
    // Line i, whole; the empty text when there is no such line.
    QString Line(int Index) const;
    // Adds S at the end: S + line break when the text is empty or ends with a
    // line break, else line break + S.
    void Append(const QString &S);
    // The same for a text given as UTF-8 whose breaks are LF, taken in one
    // step.
    void AppendUtf8(QByteArrayView S);
    // Append(Lines joined with line breaks), without joining them first.
    void AppendLines(const TStringList &Lines);
    // Append for a text that `produce` hands over in pieces (UTF-8, breaks as
    // LF), so that a large file is never held twice. When produce throws,
    // the list is left as it was and the error goes on.
    using TPieceSink = std::function<void(QByteArrayView utf8)>;
    void AppendPieces(const std::function<void(const TPieceSink &)> &produce, qint64 expectedBytes);
    // The text of many cells or entries, one line each (or more where one
    // holds line breaks), gathered in pieces of a few megabytes for
    // AppendPieces, so that a large import is never held twice.
    class TPieces
    {
    public:
        void Add(QByteArrayView utf8);
        bool IsEmpty() const { return FFirst; }

    private:
        friend class TAddressList;
        std::vector<QByteArray> FPieces = std::vector<QByteArray>(1);
        bool FFirst = true;
    };
    // Appends what `pieces` gathered, freeing each piece as it goes in;
    // `expectedBytes` as for AppendPieces.
    void AppendPieces(TPieces &pieces, qint64 expectedBytes);
    // Removes line i with the line break after it; the last text line loses
    // only its characters. An index out of range changes nothing.
    void Delete(int Index);
    // Removes these lines, as Delete would one after the other, in one
    // change of the text. Indices out of range are skipped.
    void DeleteLines(std::vector<int> Indices);
    // One line's change in EditLines (common/uLineEdit.h).
    using TLineEdit = ::TLineEdit;
    // Makes these changes in one change of the text; every index is a line of
    // the text before it. Indices out of range are skipped, and of two
    // changes of one line the first counts.
    void EditLines(std::vector<TLineEdit> Edits);
    void Clear();
    QString Text() const;
    TStringList Lines() const;
    // The whole text as UTF-8 (breaks as they are stored); valid until the
    // next change. Count() says how many of its text lines are lines of the list.
    QByteArrayView Utf8Text() const;
    // No character above U+0020 in the whole text.
    bool IsBlank() const;
    // After a change that left the text much shorter (a filter run): the
    // room the text area no longer uses goes back to the system.
    void HandBackUnusedRoom();

    // Changes made between these two calls form one edit of the text area,
    // with one change notification at the end. Calls may nest.
    void BeginUpdate();
    void EndUpdate();
    // The changes from here to the matching EndUndoStep() are undone and
    // redone as one step (a whole filter run).
    void BeginUndoStep();
    void EndUndoStep();

private:
    void Change(const std::function<qint64()> &change, bool notifyOnFailure = true);

    TTextArea *FEditor;
    int FBatchDepth = 0;
    qint64 FBatchCaret = 0;
};
