/*
 * Keeps a list of text lines inside a text area and turns each edit of the list into one bracketed
 * change of the stored bytes. The editor holds the text, while this code works out line numbers,
 * byte ranges and the caret position. Appends, deletions, line edits and clearing all run through
 * Change(), whose callback alters the bytes and returns the new caret position. BeginUpdate() and
 * EndUpdate() wrap several such changes and share the last caret through FBatchCaret. The readers
 * take their text from the editor directly.
 */
#include "textarea/uAddressList.h"

#include "textarea/uTextArea.h"

#include <algorithm>

TAddressList::TAddressList(QWidget *parent) : FEditor(new TTextArea(parent))
{
    // Every change of the list can be taken back.
    FEditor->SetProgramChangesUndoable(true);
}

void TAddressList::BeginUndoStep()
{
    FEditor->BeginUndoStep();
}

void TAddressList::EndUndoStep()
{
    FEditor->EndUndoStep();
}

int TAddressList::Count() const
{
    const int textLines = FEditor->LineCount();
    // In "a\nb\n" the last text line starts at byte 4, which is also the length, so 3 text lines
    // count as 2. In "a\nb" it starts at 2 of 3 bytes and counts.
    return FEditor->LineStart(textLines - 1) == FEditor->ByteLength() ? textLines - 1 : textLines;
}

QString TAddressList::Line(int Index) const
{
    return FEditor->LineText(Index);
}

// Begin and end stay paired even when the callback throws: the change is closed with the caret at
// the end of the text, then the error goes on.
void TAddressList::Change(const std::function<qint64()> &change, bool notifyOnFailure)
{
    FEditor->BeginProgramChange();
    qint64 caret;
    try {
        caret = change();
    } catch (...) {
        FEditor->EndProgramChange(FEditor->ByteLength(), notifyOnFailure);
        throw;
    }
    // Inside a batch the latest caret is kept for EndUpdate(), which closes the outer change with
    // it.
    if (FBatchDepth > 0)
        FBatchCaret = caret;
    FEditor->EndProgramChange(caret);
}

void TAddressList::Append(const QString &S)
{
    AppendUtf8(TTextArea::ToStoredText(S));
}

void TAddressList::AppendUtf8(QByteArrayView S)
{
    AppendPieces([&](const TPieceSink &sink) { sink(S); }, S.size());
}

void TAddressList::AppendLines(const TStringList &Lines)
{
    AppendUtf8(TTextArea::ToStoredText(Lines));
}

void TAddressList::AppendPieces(const std::function<void(const TPieceSink &)> &produce, qint64 expectedBytes)
{
    const qint64 before = FEditor->ByteLength();
    Change(
        [&] {
            // The extra byte is for the one line break added before or after S.
            FEditor->Reserve(expectedBytes + 1);
            // S + break after a text that is empty or ends with a break, else break + S.
            const bool breakAfter = before == 0 || FEditor->EndsWithBreak();
            try {
                if (!breakAfter)
                    FEditor->AppendBytes("\n");
                produce([this](QByteArrayView piece) { FEditor->AppendBytes(piece); });
            } catch (...) {
                // Cutting back to the old length also removes a break put in first, so the text is
                // as before and Change() is told not to notify on failure.
                FEditor->DeleteBytes(before, FEditor->ByteLength() - before);
                throw;
            }
            if (breakAfter)
                FEditor->AppendBytes("\n");
            // Less may have gone in than was reserved (breaks of two bytes
            // stored as one, very long lines kept aside).
            FEditor->HandBackUnusedRoom();
            return FEditor->ByteLength();
        },
        false);
}

void TAddressList::TPieces::Add(QByteArrayView utf8)
{
    constexpr qsizetype PieceBytes = 4 << 20;
    // The size is tested before adding, so a piece can pass 4 MiB by the length of its last text.
    // The 4096 spare bytes absorb a small overrun without a reallocation.
    if (FPieces.back().size() >= PieceBytes)
        FPieces.emplace_back();
    QByteArray &piece = FPieces.back();
    if (piece.capacity() < PieceBytes)
        piece.reserve(PieceBytes + 4096);
    // The break precedes each text but the first, even at the start of a new piece, so the pieces
    // join up without further separators.
    if (!FFirst)
        piece += '\n';
    FFirst = false;
    TTextArea::AppendStoredText(piece, utf8);
}

void TAddressList::AppendPieces(TPieces &pieces, qint64 expectedBytes)
{
    AppendPieces(
        [&](const TPieceSink &sink) {
            for (QByteArray &piece : pieces.FPieces) {
                sink(piece);
                // A piece is released as soon as it is stored, so its text is gone from `pieces`
                // even if a later one throws.
                piece = QByteArray();
            }
        },
        expectedBytes);
}

void TAddressList::HandBackUnusedRoom()
{
    FEditor->HandBackUnusedRoom();
}

void TAddressList::Delete(int Index)
{
    // The limit is the number of text lines, not Count(), so an empty last text line is accepted
    // and removes zero bytes.
    if (Index < 0 || Index >= FEditor->LineCount())
        return;
    Change([&] {
        const qint64 start = FEditor->LineStart(Index);
        // The next line's start lies past this line's break; the last text
        // line has none.
        FEditor->DeleteBytes(start, FEditor->LineStart(Index + 1) - start);
        return start;
    });
}

void TAddressList::DeleteLines(std::vector<int> Indices)
{
    std::vector<TLineEdit> edits;
    edits.reserve(Indices.size());
    for (const int i : Indices)
        edits.push_back({i});
    EditLines(std::move(edits));
}

void TAddressList::EditLines(std::vector<TLineEdit> Edits)
{
    const int textLines = FEditor->LineCount();
    std::stable_sort(Edits.begin(), Edits.end(),
                     [](const TLineEdit &a, const TLineEdit &b) { return a.Index < b.Index; });
    Edits.erase(std::unique(Edits.begin(), Edits.end(),
                            [](const TLineEdit &a, const TLineEdit &b) { return a.Index == b.Index; }),
                Edits.end());
    Edits.erase(std::remove_if(Edits.begin(), Edits.end(),
                               [&](const TLineEdit &e) { return e.Index < 0 || e.Index >= textLines; }),
                Edits.end());
    if (Edits.empty())
        return;
    Change([&] {
        // Each line that goes takes its break with it (the last text line
        // has none); a line replaced keeps its break. A new text that cannot
        // go in leaves its line as it was.
        std::vector<TTextArea::TPiece> pieces;
        pieces.reserve(Edits.size());
        QByteArray stored;
        for (TLineEdit &edit : Edits) {
            const qint64 start = FEditor->LineStart(edit.Index);
            if (!edit.Replace) {
                pieces.push_back({start, FEditor->LineStart(edit.Index + 1) - start, {}});
            } else if (FEditor->StoredForm(edit.Text, stored)) {
                pieces.push_back({start, FEditor->LineEnd(edit.Index) - start, std::move(stored)});
                stored = QByteArray();
            }
        }
        // When every new text was refused, the bytes stay untouched and the caret goes to the
        // first line named.
        if (pieces.empty())
            return FEditor->LineStart(Edits.front().Index);
        FEditor->ReplacePieces(pieces);
        return pieces.front().Position;
    });
}

void TAddressList::Clear()
{
    Change([&] {
        FEditor->ReplaceAllBytes({});
        return qint64(0);
    });
}

QString TAddressList::Text() const
{
    QString text;
    // Counts text lines, not list lines, so "a\n" gives "a\r\n" with its final break kept.
    const int textLines = FEditor->LineCount();
    for (int i = 0; i < textLines; ++i) {
        if (i > 0)
            text += u"\r\n";
        text += FEditor->LineText(i);
    }
    return text;
}

TStringList TAddressList::Lines() const
{
    // One pass over the whole text, split at the breaks.
    const QByteArrayView bytes = FEditor->Bytes();
    const int n = Count();
    TStringList lines;
    lines.reserve(n);
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        lines.append(QString::fromUtf8(bytes.sliced(start, end - start)));
        start = end;
        // Steps past the break, taking CR LF as one: in "a\r\nb" start goes from 1 to 3. A last
        // line without a break leaves start at the end.
        if (start < bytes.size() && bytes[start++] == '\r' && start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return lines;
}

QByteArrayView TAddressList::Utf8Text() const
{
    return FEditor->Bytes();
}

bool TAddressList::IsBlank() const
{
    // Every byte of a character above U+0020 in UTF-8 is above 0x20.
    for (const char c : FEditor->Bytes())
        if (quint8(c) > 0x20)
            return false;
    return true;
}

void TAddressList::BeginUpdate()
{
    // Only the outermost call sets the default caret, the end of the text, which holds if the
    // batch makes no change.
    if (FBatchDepth++ == 0)
        FBatchCaret = FEditor->ByteLength();
    FEditor->BeginProgramChange();
}

void TAddressList::EndUpdate()
{
    // A call without a matching BeginUpdate() does nothing, so the editor's change nesting stays
    // balanced.
    if (FBatchDepth == 0)
        return;
    --FBatchDepth;
    FEditor->EndProgramChange(FBatchCaret);
}
