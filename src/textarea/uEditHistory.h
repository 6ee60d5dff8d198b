#pragma once
// The undo history of a text: every change, the user's and the program's, as
// steps that are taken back and made again whole, in the order they happened.
//
// A step is a sequence of rounds; a round is a set of pieces of the text
// replaced at once (a program change deletes or replaces many lines in one
// round). A piece keeps only the bytes that are not in the text at the
// moment: while a step is done, the bytes it removed; once it is undone, the
// bytes it had put in. Undo and redo are then the same operation: each piece's
// bytes in the text and the kept ones change places, and the gaps between
// pieces (text that the round left alone) stay as they are. So a filter run
// that removed half a million lines holds those lines and a few bytes for
// each, not a copy of the list, and an import holds nothing until it is
// undone.
//
// The history holds at most MaxSteps steps and, apart from the newest, only
// as many older steps as fit in the memory budget it is given; a step that
// does not fit goes whole, with every step before it, so an undo never takes
// back part of a step.

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class TEditHistory
{
public:
    static constexpr int MaxSteps = 100;

    // The text the history changes: a contiguous view of a range (valid until
    // the next change) and a replacement of a range.
    struct TDocument
    {
        std::function<QByteArrayView(qint64 position, qint64 length)> Range;
        std::function<void(qint64 position, qint64 length, QByteArrayView with)> Replace;
    };

    // Recording. A step is open from the first note until Commit(); `user`
    // says whose change it is (consecutive typing of the user is one step).
    // Notes of one round come in ascending, non-overlapping positions of the
    // text before the round; NoteEdit() alone is a round of one piece, joined
    // to the round before when it continues it at its end.
    void BeginRound();
    // `removed`: the bytes at `position` that go; `inserted`: how many bytes
    // come in their place.
    void AddPiece(qint64 position, QByteArrayView removed, qint64 inserted);
    void EndRound();
    void NoteEdit(qint64 position, QByteArrayView removed, qint64 inserted, bool user);
    bool IsOpen() const { return FOpen.has_value(); }
    // Closes the open step and puts it on the history; what could be redone
    // is gone. `document` lets the user's typing join the step before it.
    // False when there was nothing to commit.
    bool Commit(const TDocument &document, qint64 budget);
    // Drops the open step without putting it on the history.
    void DiscardOpen() { FOpen.reset(); }

    bool CanUndo() const { return !FDone.empty(); }
    bool CanRedo() const { return !FUndone.empty(); }
    // Takes back the newest done step (makes again the newest undone one);
    // returns where the caret goes: after the last piece put back.
    qint64 Undo(const TDocument &document);
    qint64 Redo(const TDocument &document);
    void Clear();

    int Steps() const { return int(FDone.size() + FUndone.size()); }
    // The bytes the history holds.
    qint64 Bytes() const { return FBytes; }
    // Calls `visit` with the bytes each step keeps (for what they refer to).
    void ForEachKept(const std::function<void(QByteArrayView)> &visit) const;

private:
    struct TRound
    {
        qint64 Start = 0;
        // Per piece, as varints: the gap since the end of the piece before it
        // (from Start for the first), the length in the text, the length kept.
        QByteArray Pieces;
        QByteArray Kept;
        int Count = 0;
        qint64 InText = 0;
        // A round of one piece: its lengths, for joining without decoding.
        qint64 LastInText = 0;
        qint64 LastKept = 0;
        // The end of the last piece in the text before the round.
        qint64 PreviousEnd = 0;
        qint64 Bytes() const { return Pieces.size() + Kept.size() + qint64(sizeof(TRound)); }
    };
    struct TStep
    {
        std::vector<TRound> Rounds;
        bool User = false;
        qint64 Bytes = 0;
    };

    static void AddTo(TRound &round, qint64 position, QByteArrayView removed, qint64 inserted);
    static qint64 Swap(TRound &round, const TDocument &document);
    bool JoinTyping(const TStep &step, const TDocument &document);
    static qint64 StepBytes(const TStep &step);
    void Trim(qint64 budget);

    std::optional<TStep> FOpen;
    bool FInRound = false;
    std::deque<TStep> FDone;
    std::vector<TStep> FUndone;
    qint64 FBytes = 0;
    // The newest done step is the user's typing and may be joined.
    bool FTypingOpen = false;
};
