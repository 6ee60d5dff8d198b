#pragma once
// The program's multi-line text area: an editor component made for large
// documents, set up for plain text (no lexer, margins, folding, wrapping or
// caret line; both scroll bars; the window's font and the palette's colours).
//
// The text is held as UTF-8. Text lines end at CR LF, a lone CR or a lone LF;
// what follows the last break is a text line too, empty or not. Breaks the
// program or a paste inserts are stored as LF.
//
// Changes come in two kinds:
// - the user's own editing (typing, paste, drop...): one Changed() after
//   every input event that changed the text;
// - program changes, made between BeginProgramChange() and
//   EndProgramChange(): one Changed() at the end of the outermost one, the
//   caret put at the change and scrolled to.
//
// Both kinds go into one undo history (TEditHistory) that Undo() and Redo()
// walk, from the keyboard, the context menu or a window's commands. Each
// input event of the user is a step (consecutive typing joins one), and so
// is each outermost program change, or all of them between BeginUndoStep()
// and EndUndoStep(). Where program changes are not to be undone
// (SetProgramChangesUndoable(false), the default), each of them empties the
// history instead.
//
// A very long line shows only its start, followed by a label that says how
// much more it holds (see TLongLines). The stored text, which positions and
// RangeBytes() refer to, holds one marker character for the rest; the text
// read through Bytes(), LineBytes() and LineText() and copied or dragged out
// is the whole text.

#include "textarea/uEditHistory.h"
#include "textarea/uLongLines.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>

#include <vector>

class TTextArea : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TTextArea(QWidget *parent = nullptr);

    // Text lines, at least one (the empty text is one empty text line).
    int LineCount() const;
    // Text line i without its break; nothing for a line that does not exist.
    QByteArray LineBytes(int line) const;
    QString LineText(int line) const;
    // Text line i as stored: a long line's marker in place of its rest.
    QByteArray StoredLineBytes(int line) const;
    // Byte position where text line i starts; the text's length past the last.
    qint64 LineStart(int line) const;
    // Byte position where text line i ends (where its break starts).
    qint64 LineEnd(int line) const;
    qint64 ByteLength() const;
    bool EndsWithBreak() const;
    // The whole text, contiguous; valid until the next change.
    QByteArrayView Bytes() const;
    // Stored bytes [position, position + length), contiguous; valid until the
    // next change. Unlike Bytes(), it moves no more of the text than the range.
    QByteArrayView RangeBytes(qint64 position, qint64 length) const;
    // The text lines as shown, joined with LF.
    QString PlainText() const;
    // False while the text holds ASCII characters only (true can also mean
    // it held others since it was last empty).
    bool MayHoldNonAscii() const { return FMayHoldNonAscii; }
    // Whether a line shows only its start.
    bool HasHiddenText() const;

    // Whether program changes are steps of the undo history.
    void SetProgramChangesUndoable(bool undoable) { FProgramUndoable = undoable; }
    // The program changes from here to the matching EndUndoStep() are one
    // step; nothing is undone or redone meanwhile. Calls may nest.
    void BeginUndoStep();
    void EndUndoStep();
    bool CanUndo() const;
    bool CanRedo() const;
    // Takes back the newest step, or makes the newest undone one again, whole.
    void Undo();
    void Redo();
    // The bytes the undo history holds, and what it may hold: the list's own
    // size again, at least UndoBudgetFloor.
    qint64 UndoBytes() const { return FHistory.Bytes(); }
    static constexpr qint64 UndoBudgetFloor = qint64(64) << 20;
    qint64 UndoBudget() const;

    // The component's own undo and redo, from its context menu, go through
    // the history.
    void undo() override { Undo(); }
    void redo() override { Redo(); }

    void BeginProgramChange();
    // Ends a program change with the caret at `caret` (a byte position);
    // `notify` false leaves out the change notification (for a change that
    // was taken back).
    void EndProgramChange(qint64 caret, bool notify = true);
    // Within a program change: UTF-8 text from outside appended, a range
    // deleted, all replaced.
    void AppendBytes(QByteArrayView utf8);
    void DeleteBytes(qint64 position, qint64 length);
    // Replaces `length` bytes at `position` with `utf8` in one change.
    void ReplaceBytes(qint64 position, qint64 length, QByteArrayView utf8);
    // Within a program change: whole lines of text from outside in the form
    // the text stores them (long lines set aside, characters in use as
    // markers given stand-ins), to put together with stored text for
    // ReplaceStoredBytes. False when they cannot go in (they hold a marker in
    // use and every marker character is taken).
    bool StoredForm(QByteArrayView utf8, QByteArray &stored);
    // The same as ReplaceBytes for text in the stored form: stored bytes read
    // through RangeBytes() (their markers included) and StoredForm()'s.
    void ReplaceStoredBytes(qint64 position, qint64 length, QByteArrayView stored);
    // Pieces of stored text replaced in one change: each the `Length` bytes
    // at `Position` replaced by `Text` (in the stored form, as StoredForm()
    // makes it); positions ascending, not overlapping.
    struct TPiece
    {
        qint64 Position;
        qint64 Length;
        QByteArray Text;
    };
    void ReplacePieces(const std::vector<TPiece> &pieces);
    void ReplaceAllBytes(QByteArrayView utf8);
    // Replaces the whole text as one program change, caret at the start.
    void SetPlainText(const QString &text);
    // Room for `bytes` more bytes of text, so that a large insertion grows the
    // buffer once.
    void Reserve(qint64 bytes);

    // After a change that left the text much shorter: the room it no longer
    // uses goes back to the system. The component's buffer only ever grows,
    // and all of it stays in memory once written.
    void HandBackUnusedRoom();

    // Within a program change, breaks in `text` become LF.
    static QByteArray ToStoredText(const QString &text);
    // Appends UTF-8 text in the stored form to `to`.
    static void AppendStoredText(QByteArray &to, QByteArrayView utf8);
    // Lines joined with LF, as stored text, in one buffer.
    static QByteArray ToStoredText(const QStringList &lines);

signals:
    void Changed();
    // What CanUndo() or CanRedo() says may have changed.
    void UndoStateChanged();

protected:
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void ApplyLook();
    void ShowChanges();
    void RemoveKeyBindings();
    void TextModifying(int position, int modificationType, int length);
    // Text to insert in place of [from, to), its long lines set aside;
    // false when `text` goes in as it is. Where a tail had to be put back
    // into its line for the text to go in, `from` and `to` follow the change.
    bool Shorten(qint64 &from, qint64 &to, QByteArrayView text, bool mayJoin, QByteArray &shortened);
    // Puts the tail of `marker` back into its line, in place of the marker.
    void GiveUpTail(char32_t marker, qint64 &from, qint64 &to);
    // Labels for the markers the last shortening made or grew.
    void ShowLabels();
    // Puts typed text in place of the selection when it has to go in with
    // stand-ins; false when it goes in as it is.
    bool TypeAdmitted(const QString &text);
    void UserInsertionDone();
    void NoteInsertedText(QByteArrayView utf8);
    void DropUnusedTails();
    // Within a program change that is to be undone.
    bool Recording() const { return FProgramDepth > 0 && FProgramUndoable && !FApplying; }
    void CommitUserEdits();
    TEditHistory::TDocument HistoryDocument();
    void ReplaceStored(qint64 position, qint64 length, QByteArrayView stored);
    QByteArrayView StoredBytes() const;
    template <class TBase>
    bool UserInput(TBase base);

    int FProgramDepth = 0;
    QElapsedTimer FPainted;
    bool FPaintPending = false;
    bool FUserChanged = false;
    TLongLines FLongLines;
    // Bytes() while lines show only their start.
    mutable QByteArray FExpanded;
    mutable bool FExpandedValid = false;
    // A marker may have gone from the text.
    bool FTailsMayBeUnused = false;
    bool FMayHoldNonAscii = false;
    // The user's insertion that is not read yet.
    qint64 FUserInsertion = 0;
    qint64 FUserInsertionLength = 0;

    TEditHistory FHistory;
    bool FProgramUndoable = false;
    // An undo or redo is changing the text.
    bool FApplying = false;
    int FStepDepth = 0;
    // A tail the history may refer to was given up.
    bool FHistoryLost = false;
    // Markers made in the current program change: only their tails may grow.
    std::vector<char32_t> FFreshMarkers;
};
