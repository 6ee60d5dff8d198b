/*
 * Records text changes as compact steps and plays them back in either direction. Edits gather in
 * FOpen, through BeginRound(), AddPiece() and EndRound() or through NoteEdit() alone, until
 * Commit() moves the step to FDone, merging single typed or deleted characters into the step
 * before. Undo() and Redo() pass a step between FDone and FUndone, and Swap() exchanges its kept
 * bytes with those in the document. FBytes follows the size of both lists, so a step's Bytes is
 * taken off before the step changes and added again after.
 */
#include "textarea/uEditHistory.h"

#include <algorithm>

namespace {

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 is stored as AC
// 02, and a length below 128 takes one byte.
void PutVarint(QByteArray &to, quint64 value)
{
    while (value >= 0x80) {
        to.append(char(quint8(value) | 0x80));
        value >>= 7;
    }
    to.append(char(value));
}

// Moves the caller's pointer past the number and checks no end, so callers must read exactly three
// numbers per piece, Count times, as AddTo() wrote them.
qint64 GetVarint(const char *&from)
{
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 byte = quint8(*from++);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return qint64(value);
    }
}

bool HoldsBreak(QByteArrayView bytes)
{
    return bytes.contains('\n') || bytes.contains('\r');
}

}  // namespace

// Positions are those of the text before the round and must not go back, since the gap is stored
// unsigned. With pieces at 10 (3 bytes removed) and 20, the gaps are 0 and 20 - 13 = 7.
void TEditHistory::AddTo(TRound &round, qint64 position, QByteArrayView removed, qint64 inserted)
{
    if (round.Count == 0) {
        round.Start = position;
        round.PreviousEnd = position;
    }
    PutVarint(round.Pieces, quint64(position - round.PreviousEnd));
    PutVarint(round.Pieces, quint64(inserted));
    PutVarint(round.Pieces, quint64(removed.size()));
    round.Kept.append(removed);
    // Advances by what was removed, not by what came in, because the next position is also given
    // in the text before the round.
    round.PreviousEnd = position + removed.size();
    round.InText += inserted;
    round.LastInText = inserted;
    round.LastKept = removed.size();
    ++round.Count;
}

// A step opened here keeps User false, so Commit() does not take it for typing.
void TEditHistory::BeginRound()
{
    if (!FOpen)
        FOpen.emplace();
    FOpen->Rounds.emplace_back();
    FInRound = true;
}

// Needs a round opened by BeginRound(), as it writes to the last one without checking.
void TEditHistory::AddPiece(qint64 position, QByteArrayView removed, qint64 inserted)
{
    if (removed.isEmpty() && inserted == 0)
        return;
    AddTo(FOpen->Rounds.back(), position, removed, inserted);
}

void TEditHistory::EndRound()
{
    FInRound = false;
    // A round that got no piece is dropped, so a step of nothing but such rounds ends up empty and
    // Commit() returns false.
    if (FOpen && !FOpen->Rounds.empty() && FOpen->Rounds.back().Count == 0)
        FOpen->Rounds.pop_back();
}

void TEditHistory::NoteEdit(qint64 position, QByteArrayView removed, qint64 inserted, bool user)
{
    if (removed.isEmpty() && inserted == 0)
        return;
    // Only the note that opens the step sets User; the flag of later notes in the same step is
    // ignored.
    if (!FOpen) {
        FOpen.emplace();
        FOpen->User = user;
    }
    std::vector<TRound> &rounds = FOpen->Rounds;
    // Start + LastInText is where the earlier piece ends in the text as it is now. After 5 bytes
    // put in at 100, an edit at 105 that removes 2 and inserts 3 gives one piece at 100 with 2
    // bytes kept and 8 in the text.
    if (!rounds.empty() && rounds.back().Count == 1 && position == rounds.back().Start + rounds.back().LastInText) {
        // It continues the piece before it at its end (an import's next
        // piece): one piece for both.
        TRound &last = rounds.back();
        QByteArray kept = last.Kept;
        kept.append(removed);
        const qint64 inText = last.LastInText + inserted;
        const qint64 start = last.Start;
        last = TRound();
        AddTo(last, start, kept, inText);
        return;
    }
    rounds.emplace_back();
    AddTo(rounds.back(), position, removed, inserted);
}

qint64 TEditHistory::StepBytes(const TStep &step)
{
    qint64 bytes = qint64(sizeof(TStep));
    for (const TRound &round : step.Rounds)
        bytes += round.Bytes();
    return bytes;
}

// Call it after the edit is in the text: isTyping reads the inserted character back from
// `document`.
bool TEditHistory::Commit(const TDocument &document, qint64 budget)
{
    FInRound = false;
    if (!FOpen)
        return false;
    TStep step = std::move(*FOpen);
    FOpen.reset();
    if (step.Rounds.empty())
        return false;
    step.Bytes = StepBytes(step);
    const auto isTyping = [&](const TStep &s) {
        if (!s.User || s.Rounds.size() != 1 || s.Rounds[0].Count != 1)
            return false;
        const TRound &r = s.Rounds[0];
        if (r.LastKept == 0) {
            // One character typed (not a paste, nor a key that types several).
            const QByteArrayView typed = document.Range(r.Start, r.LastInText);
            int characters = 0;
            // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter is
            // still one character.
            for (const char c : typed)
                characters += (quint8(c) & 0xC0) != 0x80;
            return characters == 1 && !HoldsBreak(typed);
        }
        // A deletion without a break counts as typing up to 4 bytes, the longest UTF-8 character.
        return r.LastInText == 0 && r.LastKept <= 4 && !HoldsBreak(r.Kept);
    };
    const bool typing = isTyping(step);
    // FTypingOpen implies that FDone has a step and FUndone is empty, since Undo() and Redo()
    // clear it; a joined step therefore has nothing to drop from FUndone.
    if (typing && FTypingOpen && JoinTyping(step, document))
        return true;
    for (const TStep &undone : FUndone)
        FBytes -= undone.Bytes;
    FUndone.clear();
    FBytes += step.Bytes;
    FDone.push_back(std::move(step));
    FTypingOpen = typing;
    Trim(budget);
    return true;
}

// Both steps must be one round of one piece, as isTyping ensures, and the merged one stays so.
// Characters typed at 10 and 11 become one piece at 10; Backspace at 9 and then 8 moves the start
// to 8 and puts the new byte first. False leaves the top step untouched.
bool TEditHistory::JoinTyping(const TStep &step, const TDocument &)
{
    TStep &top = FDone.back();
    TRound &last = top.Rounds[0];
    const TRound &next = step.Rounds[0];
    qint64 start = last.Start;
    QByteArray kept = last.Kept;
    qint64 inText = last.LastInText;
    if (last.LastKept == 0 && next.LastKept == 0 && next.Start == last.Start + last.LastInText) {
        inText += next.LastInText;  // the next character typed
    } else if (last.LastInText == 0 && next.LastInText == 0 && next.Start + next.LastKept == last.Start) {
        start = next.Start;  // Backspace
        kept.prepend(next.Kept);
    } else if (last.LastInText == 0 && next.LastInText == 0 && next.Start == last.Start) {
        kept.append(next.Kept);  // Delete
    } else {
        return false;
    }
    FBytes -= top.Bytes;
    // AddTo() appends to a round, so it is emptied first; the old values were copied above.
    last = TRound();
    AddTo(last, start, kept, inText);
    top.Bytes = StepBytes(top);
    FBytes += top.Bytes;
    return true;
}

void TEditHistory::Trim(qint64 budget)
{
    // The newest step stays whatever its size; older ones go from the oldest.
    while (FDone.size() > 1 && (Steps() > MaxSteps || FBytes > budget)) {
        FBytes -= FDone.front().Bytes;
        FDone.pop_front();
    }
}

// The first pass only finds the end of the span, the second builds the new text and the reversed
// round. A piece with 3 bytes in the text and 5 kept at Start 10 leaves 5 in the text and 3 kept,
// with the caret at 15. Start holds both ways because nothing before it changes.
qint64 TEditHistory::Swap(TRound &round, const TDocument &document)
{
    // Where the round's span ends in the text as it is.
    const char *from = round.Pieces.constData();
    qint64 end = round.Start;
    for (int k = 0; k < round.Count; ++k) {
        end += GetVarint(from);
        end += GetVarint(from);
        GetVarint(from);
    }
    const QByteArrayView span = document.Range(round.Start, end - round.Start);
    QByteArray newSpan;
    newSpan.reserve(span.size() - round.InText + round.Kept.size());
    QByteArray newKept;
    newKept.reserve(round.InText);
    QByteArray newPieces;
    newPieces.reserve(round.Pieces.size());
    from = round.Pieces.constData();
    qsizetype at = 0;
    qsizetype keptAt = 0;
    qint64 caret = round.Start;
    for (int k = 0; k < round.Count; ++k) {
        const qint64 gap = GetVarint(from);
        const qint64 inText = GetVarint(from);
        const qint64 kept = GetVarint(from);
        newSpan.append(span.sliced(at, gap));
        at += gap;
        newKept.append(span.sliced(at, inText));
        at += inText;
        newSpan.append(QByteArrayView(round.Kept).sliced(keptAt, kept));
        keptAt += kept;
        caret = round.Start + newSpan.size();
        // The two lengths are written in exchanged order, which makes the next Swap() of this
        // round the reverse of this one.
        PutVarint(newPieces, quint64(gap));
        PutVarint(newPieces, quint64(kept));
        PutVarint(newPieces, quint64(inText));
    }
    // Replace() comes after all reading of `span`, whose view is valid only until the text
    // changes.
    document.Replace(round.Start, end - round.Start, newSpan);
    // Takes the old Kept's size, so it must come before Kept is overwritten below.
    round.InText = round.Kept.size();
    std::swap(round.LastInText, round.LastKept);
    round.Pieces = std::move(newPieces);
    round.Kept = std::move(newKept);
    return caret;
}

qint64 TEditHistory::Undo(const TDocument &document)
{
    if (FDone.empty())
        return 0;
    FTypingOpen = false;
    TStep step = std::move(FDone.back());
    FDone.pop_back();
    FBytes -= step.Bytes;
    qint64 caret = 0;
    // Last round first: each round's positions fit the text as the rounds before it left it.
    // Redo() goes forward for the same reason.
    for (auto round = step.Rounds.rbegin(); round != step.Rounds.rend(); ++round)
        caret = Swap(*round, document);
    // Kept now holds other bytes, so the size is counted anew.
    step.Bytes = StepBytes(step);
    FBytes += step.Bytes;
    FUndone.push_back(std::move(step));
    return caret;
}

// Nothing is trimmed here; the budget is applied at the next Commit().
qint64 TEditHistory::Redo(const TDocument &document)
{
    if (FUndone.empty())
        return 0;
    FTypingOpen = false;
    TStep step = std::move(FUndone.back());
    FUndone.pop_back();
    FBytes -= step.Bytes;
    qint64 caret = 0;
    for (TRound &round : step.Rounds)
        caret = Swap(round, document);
    step.Bytes = StepBytes(step);
    FBytes += step.Bytes;
    FDone.push_back(std::move(step));
    return caret;
}

void TEditHistory::Clear()
{
    FDone.clear();
    FUndone.clear();
    FOpen.reset();
    FInRound = false;
    FBytes = 0;
    FTypingOpen = false;
}

// Covers the open step as well as done and undone ones. The view points into the history's own
// storage, so `visit` must not change the history.
void TEditHistory::ForEachKept(const std::function<void(QByteArrayView)> &visit) const
{
    if (FOpen)
        for (const TRound &round : FOpen->Rounds)
            visit(round.Kept);
    for (const TStep &step : FDone)
        for (const TRound &round : step.Rounds)
            visit(round.Kept);
    for (const TStep &step : FUndone)
        for (const TRound &round : step.Rounds)
            visit(round.Kept);
}
