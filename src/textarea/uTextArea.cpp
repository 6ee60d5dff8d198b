#include "textarea/uTextArea.h"

#include "common/uDataConst.h"
#include "textarea/uTextAreaAccessible.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLocale>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

bool HoldsNonAscii(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; i < size; ++i)
        if (quint8(data[i]) & 0x80)
            return true;
    return false;
}

}  // namespace

TTextArea::TTextArea(QWidget *parent) : QsciScintilla(parent)
{
    TextAreaAccessible::InstallFactory();

    // A document without style bytes: plain text needs none, and they would
    // double the memory a large list takes.
    const long document = SendScintilla(SCI_CREATEDOCUMENT, 0UL, long(SC_DOCUMENTOPTION_STYLES_NONE));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);

    setUtf8(true);
    setWrapMode(WrapNone);
    setCaretLineVisible(false);
    setFolding(NoFoldStyle);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    setEolMode(EolUnix);
    // The history of the text is this area's own (TEditHistory), so that the
    // program's changes can be undone too.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1UL);
    // The horizontal scroll range follows the widest line seen.
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Only the notifications before a change: the ones after it make the
    // component's own accessibility code count characters from the start of
    // the text on every change, which costs milliseconds per deleted line in
    // a large list. The text interface of TextAreaAccessible answers instead.
    SendScintilla(SCI_SETMODEVENTMASK, (unsigned long)(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
    // The lines on screen keep their layout: a long line's start takes a few
    // milliseconds to lay out.
    SendScintilla(SCI_SETLAYOUTCACHE, (unsigned long)SC_CACHE_PAGE);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                TextModifying(position, type, length);
            });

    RemoveKeyBindings();
    ApplyLook();
}

void TTextArea::ApplyLook()
{
    setFont(font());
    setPaper(palette().color(QPalette::Base));
    setColor(palette().color(QPalette::Text));
    setSelectionBackgroundColor(palette().color(QPalette::Highlight));
    setSelectionForegroundColor(palette().color(QPalette::HighlightedText));
    setCaretForegroundColor(palette().color(QPalette::Text));
    // A margin (the result window's notes) takes the palette too, also where
    // no line is.
    setMarginsBackgroundColor(palette().color(QPalette::Base));
    setMarginsForegroundColor(palette().color(QPalette::Text));
}

void TTextArea::RemoveKeyBindings()
{
    // Commands of a code editor that make no sense in a list of addresses.
    static const QsciCommand::Command unwanted[] = {
        QsciCommand::ZoomIn,
        QsciCommand::ZoomOut,
        QsciCommand::LineTranspose,
        QsciCommand::LineDuplicate,
        QsciCommand::LineCut,
        QsciCommand::LineCopy,
        QsciCommand::LineDelete,
        QsciCommand::SelectionDuplicate,
        QsciCommand::SelectionLowerCase,
        QsciCommand::SelectionUpperCase,
        QsciCommand::MoveSelectedLinesUp,
        QsciCommand::MoveSelectedLinesDown,
        QsciCommand::ReverseLines,
        QsciCommand::EditToggleOvertype,
        QsciCommand::Formfeed,
        QsciCommand::ParaDown,
        QsciCommand::ParaDownExtend,
        QsciCommand::ParaUp,
        QsciCommand::ParaUpExtend,
        QsciCommand::WordPartLeft,
        QsciCommand::WordPartLeftExtend,
        QsciCommand::WordPartRight,
        QsciCommand::WordPartRightExtend,
        QsciCommand::DeleteLineLeft,
        QsciCommand::DeleteLineRight,
        QsciCommand::VerticalCentreCaret,
        QsciCommand::LineUpRectExtend,
        QsciCommand::LineDownRectExtend,
        QsciCommand::CharLeftRectExtend,
        QsciCommand::CharRightRectExtend,
        QsciCommand::HomeRectExtend,
        QsciCommand::VCHomeRectExtend,
        QsciCommand::LineEndRectExtend,
        QsciCommand::PageUpRectExtend,
        QsciCommand::PageDownRectExtend,
    };
    QsciCommandSet *commands = standardCommands();
    for (QsciCommand::Command id : unwanted) {
        if (QsciCommand *command = commands->find(id)) {
            command->setKey(0);
            command->setAlternateKey(0);
        }
    }
    // Home goes to the start of the line, as in any text field, not to its
    // first non-blank character.
    const struct
    {
        QsciCommand::Command from, to;
    } homes[] = {
        {QsciCommand::VCHome, QsciCommand::Home},
        {QsciCommand::VCHomeExtend, QsciCommand::HomeExtend},
    };
    for (const auto &home : homes) {
        QsciCommand *from = commands->find(home.from);
        QsciCommand *to = commands->find(home.to);
        if (!from || !to)
            continue;
        const int key = from->key();
        from->setKey(0);
        to->setKey(key);
    }
    // Redo as in other text fields too.
    if (QsciCommand *redo = commands->find(QsciCommand::Redo))
        redo->setAlternateKey((Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toCombined());
}

// ---------------------------------------------------------------------------
// Reading

int TTextArea::LineCount() const
{
    return int(SendScintilla(SCI_GETLINECOUNT));
}

qint64 TTextArea::LineStart(int line) const
{
    if (line >= LineCount())
        return ByteLength();
    return SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line);
}

qint64 TTextArea::LineEnd(int line) const
{
    if (line >= LineCount())
        return ByteLength();
    return SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)line);
}

qint64 TTextArea::ByteLength() const
{
    return SendScintilla(SCI_GETLENGTH);
}

QByteArray TTextArea::LineBytes(int line) const
{
    QByteArray bytes = StoredLineBytes(line);
    return FLongLines.IsEmpty() ? bytes : FLongLines.Expand(bytes);
}

QByteArray TTextArea::StoredLineBytes(int line) const
{
    if (line < 0 || line >= LineCount())
        return {};
    const long start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)line);
    QByteArray bytes(end - start, Qt::Uninitialized);
    if (end > start)
        SendScintilla(SCI_GETTEXTRANGE, start, end, bytes.data());
    return bytes;
}

QString TTextArea::LineText(int line) const
{
    return QString::fromUtf8(LineBytes(line));
}

bool TTextArea::EndsWithBreak() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length == 0)
        return false;
    const char last = char(SendScintilla(SCI_GETCHARAT, (unsigned long)(length - 1)));
    return last == '\n' || last == '\r';
}

QByteArrayView TTextArea::Bytes() const
{
    if (FLongLines.IsEmpty())
        return StoredBytes();
    if (!FExpandedValid) {
        FExpanded = FLongLines.Expand(StoredBytes());
        FExpandedValid = true;
    }
    return FExpanded;
}

QByteArrayView TTextArea::StoredBytes() const
{
    const auto *text = reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(text, ByteLength());
}

QByteArrayView TTextArea::RangeBytes(qint64 position, qint64 length) const
{
    if (length <= 0)
        return {};
    const auto *text =
        reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, (unsigned long)position, long(length)));
    return QByteArrayView(text, length);
}

QString TTextArea::PlainText() const
{
    QString text;
    const int lines = LineCount();
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += u'\n';
        text += QString::fromUtf8(StoredLineBytes(i));
    }
    return text;
}

// ---------------------------------------------------------------------------
// Program changes

void TTextArea::BeginProgramChange()
{
    if (FProgramDepth > 0) {
        ++FProgramDepth;
        return;
    }
    // The user's edits before it are a step of their own.
    CommitUserEdits();
    FProgramDepth = 1;
    FFreshMarkers.clear();
    // Every change asks for a repaint of its lines and moves the scroll
    // range, and the scroll area's answer to that is queued once per change.
    // One repaint and one answer at the end are enough.
    setUpdatesEnabled(false);
    verticalScrollBar()->blockSignals(true);
    horizontalScrollBar()->blockSignals(true);
}

void TTextArea::EndProgramChange(qint64 caret, bool notify)
{
    if (FProgramDepth == 0 || --FProgramDepth > 0)
        return;
    if (!FApplying && FStepDepth == 0) {
        if (!FProgramUndoable || FHistoryLost) {
            FHistory.Clear();
            FHistoryLost = false;
        } else if (notify) {
            FHistory.Commit(HistoryDocument(), UndoBudget());
        } else {
            FHistory.DiscardOpen();  // taken back: nothing to undo
        }
    }
    DropUnusedTails();
    if (FMayHoldNonAscii && ByteLength() == 0) {
        FMayHoldNonAscii = false;
        SendScintilla(SCI_RELEASELINECHARACTERINDEX, (unsigned long)SC_LINECHARACTERINDEX_UTF16);
    }
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->blockSignals(false);
        emit bar->rangeChanged(bar->minimum(), bar->maximum());
    }

    SendScintilla(SCI_GOTOPOS, (unsigned long)std::clamp<qint64>(caret, 0, ByteLength()));
    SendScintilla(SCI_SCROLLCARET);
    ShowChanges();
    TextAreaAccessible::CaretMoved(this);
    if (notify)
        emit Changed();
    emit UndoStateChanged();
}

// ---------------------------------------------------------------------------
// Undo and redo

qint64 TTextArea::UndoBudget() const
{
    return std::max(UndoBudgetFloor, ByteLength());
}

void TTextArea::BeginUndoStep()
{
    if (FStepDepth++ == 0)
        emit UndoStateChanged();
}

void TTextArea::EndUndoStep()
{
    if (FStepDepth == 0 || --FStepDepth > 0)
        return;
    if (FHistoryLost) {
        FHistory.Clear();
        FHistoryLost = false;
    } else if (FProgramDepth == 0) {
        FHistory.Commit(HistoryDocument(), UndoBudget());
    }
    emit UndoStateChanged();
}

bool TTextArea::CanUndo() const
{
    return FProgramDepth == 0 && FStepDepth == 0 && (FHistory.CanUndo() || FHistory.IsOpen());
}

bool TTextArea::CanRedo() const
{
    return FProgramDepth == 0 && FStepDepth == 0 && !FHistory.IsOpen() && FHistory.CanRedo();
}

void TTextArea::CommitUserEdits()
{
    UserInsertionDone();
    if (FHistory.IsOpen() && FProgramDepth == 0 && FStepDepth == 0) {
        FHistory.Commit(HistoryDocument(), UndoBudget());
        emit UndoStateChanged();
    }
}

TEditHistory::TDocument TTextArea::HistoryDocument()
{
    return {[this](qint64 position, qint64 length) { return RangeBytes(position, length); },
            [this](qint64 position, qint64 length, QByteArrayView with) { ReplaceStored(position, length, with); }};
}

void TTextArea::ReplaceStored(qint64 position, qint64 length, QByteArrayView stored)
{
    // Bytes that were in the text before: their long lines are set aside
    // already.
    NoteInsertedText(stored);
    if (stored.isEmpty()) {
        DeleteBytes(position, length);
        return;
    }
    SendScintilla(SCI_SETTARGETRANGE, (unsigned long)position, long(position + length));
    SendScintilla(SCI_REPLACETARGET, (unsigned long)stored.size(), stored.data());
}

void TTextArea::Undo()
{
    CommitUserEdits();
    if (!CanUndo())
        return;
    BeginProgramChange();
    FApplying = true;
    qint64 caret = 0;
    try {
        caret = FHistory.Undo(HistoryDocument());
    } catch (...) {
        EndProgramChange(ByteLength());
        FApplying = false;
        throw;
    }
    EndProgramChange(caret);
    FApplying = false;
}

void TTextArea::Redo()
{
    CommitUserEdits();
    if (!CanRedo())
        return;
    BeginProgramChange();
    FApplying = true;
    qint64 caret = 0;
    try {
        caret = FHistory.Redo(HistoryDocument());
    } catch (...) {
        EndProgramChange(ByteLength());
        FApplying = false;
        throw;
    }
    EndProgramChange(caret);
    FApplying = false;
}

void TTextArea::AppendBytes(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    const long length = SendScintilla(SCI_GETLENGTH);
    // A stored CR followed by an added LF would merge into one break.
    if (utf8.front() == '\n' && length > 0 && char(SendScintilla(SCI_GETCHARAT, (unsigned long)(length - 1))) == '\r') {
        if (Recording())
            FHistory.NoteEdit(length - 1, "\r", 1, false);
        SendScintilla(SCI_DELETERANGE, (unsigned long)(length - 1), 1L);
        SendScintilla(SCI_APPENDTEXT, 1UL, "\n");
    }
    qint64 end = ByteLength(), to = end;
    QByteArray shortened;
    if (Shorten(end, to, utf8, true, shortened))
        utf8 = shortened;
    NoteInsertedText(utf8);
    if (Recording())
        FHistory.NoteEdit(end, {}, utf8.size(), false);
    SendScintilla(SCI_APPENDTEXT, (unsigned long)utf8.size(), utf8.data());
}

void TTextArea::DeleteBytes(qint64 position, qint64 length)
{
    if (length <= 0)
        return;
    if (Recording())
        FHistory.NoteEdit(position, RangeBytes(position, length), 0, false);
    SendScintilla(SCI_DELETERANGE, (unsigned long)position, long(length));
}

void TTextArea::ReplaceBytes(qint64 position, qint64 length, QByteArrayView utf8)
{
    if (length <= 0 && utf8.isEmpty())
        return;
    QByteArray shortened;
    qint64 end = position + length;
    if (Shorten(position, end, utf8, true, shortened))
        utf8 = shortened;
    NoteInsertedText(utf8);
    if (Recording())
        FHistory.NoteEdit(position, RangeBytes(position, end - position), utf8.size(), false);
    SendScintilla(SCI_SETTARGETRANGE, (unsigned long)position, long(end));
    SendScintilla(SCI_REPLACETARGET, (unsigned long)utf8.size(), utf8.data());
}

bool TTextArea::StoredForm(QByteArrayView utf8, QByteArray &stored)
{
    if (FLongLines.Shorten(utf8, 0, 0, 0, stored)) {
        FTailsMayBeUnused = true;
        if (FLongLines.Unadmitted())
            return false;
        ShowLabels();
        return true;
    }
    stored = utf8.toByteArray();
    return true;
}

void TTextArea::ReplaceStoredBytes(qint64 position, qint64 length, QByteArrayView stored)
{
    if (length <= 0 && stored.isEmpty())
        return;
    NoteInsertedText(stored);
    if (Recording())
        FHistory.NoteEdit(position, RangeBytes(position, length), stored.size(), false);
    SendScintilla(SCI_SETTARGETRANGE, (unsigned long)position, long(position + length));
    SendScintilla(SCI_REPLACETARGET, (unsigned long)stored.size(), stored.data());
}

void TTextArea::ReplacePieces(const std::vector<TPiece> &pieces)
{
    if (pieces.empty())
        return;
    // The span from the first piece to the end of the last is replaced in
    // one change by the text between the pieces and the pieces' new texts.
    const qint64 start = pieces.front().Position;
    const qint64 end = pieces.back().Position + pieces.back().Length;
    // Only the span is made contiguous: the text's gap stays near it.
    const QByteArrayView bytes = RangeBytes(start, end - start);
    qint64 newSize = end - start;
    for (const TPiece &piece : pieces)
        newSize += piece.Text.size() - piece.Length;
    QByteArray span;
    span.reserve(newSize);
    qint64 from = start;
    for (const TPiece &piece : pieces) {
        span.append(bytes.sliced(from - start, piece.Position - from));
        span.append(piece.Text);
        from = piece.Position + piece.Length;
    }
    if (Recording()) {
        // The history keeps the pieces that went, not the span.
        FHistory.BeginRound();
        for (const TPiece &piece : pieces)
            FHistory.AddPiece(piece.Position, bytes.sliced(piece.Position - start, piece.Length), piece.Text.size());
        FHistory.EndRound();
    }
    NoteInsertedText(span);
    SendScintilla(SCI_SETTARGETRANGE, (unsigned long)start, long(end));
    SendScintilla(SCI_REPLACETARGET, (unsigned long)span.size(), span.constData());
}

void TTextArea::ReplaceAllBytes(QByteArrayView utf8)
{
    if (Recording())
        FHistory.NoteEdit(0, StoredBytes(), 0, false);
    SendScintilla(SCI_CLEARALL);
    AppendBytes(utf8);
}

void TTextArea::SetPlainText(const QString &text)
{
    BeginProgramChange();
    ReplaceAllBytes(ToStoredText(text));
    EndProgramChange(0);
}

void TTextArea::Reserve(qint64 bytes)
{
    const qint64 wanted = ByteLength() + bytes;
    if (wanted < (qint64(1) << 31))
        SendScintilla(SCI_ALLOCATE, (unsigned long)wanted);
}

void TTextArea::HandBackUnusedRoom()
{
#ifdef __GLIBC__
    // The text is one block from the allocator with the unused room (the
    // gap) inside it; asking for the text in one piece moves the gap to the
    // block's end. The system may take back the whole pages of the gap: they
    // come back as zeros when the gap is written again, and the gap's bytes
    // mean nothing. An empty text has no block.
    constexpr qint64 MinBytes = 8 << 20;
    const qint64 length = ByteLength();
    if (length == 0)
        return;
    auto *text = reinterpret_cast<char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    const size_t block = malloc_usable_size(text);
    if (block < size_t(length) + MinBytes)
        return;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Past the text and its terminating zero, short of the allocator's own
    // bytes at the block's end.
    const uintptr_t from = (uintptr_t(text) + uintptr_t(length) + 1 + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(text) + block - 16) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
#endif
}

QByteArray TTextArea::ToStoredText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains('\r'))
        return bytes;
    QByteArray stored;
    stored.reserve(bytes.size());
    AppendStoredText(stored, bytes);
    return stored;
}

void TTextArea::AppendStoredText(QByteArray &to, QByteArrayView utf8)
{
    // CR LF and a lone CR become LF.
    qsizetype from = 0;
    for (qsizetype cr = utf8.indexOf('\r'); cr >= 0; cr = utf8.indexOf('\r', from)) {
        to.append(utf8.sliced(from, cr - from));
        to.append('\n');
        from = cr + 1 < utf8.size() && utf8[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    to.append(utf8.sliced(from));
}

void TTextArea::ShowChanges()
{
    // Program changes that follow each other closely (the rounds of a filter
    // run) are painted a few times a second, not after every round: a paint of
    // the whole area costs more than a round of deletions.
    constexpr int PaintIntervalMs = 100;
    if (!FPainted.isValid() || FPainted.elapsed() >= PaintIntervalMs) {
        FPaintPending = false;
        FPainted.start();
        setUpdatesEnabled(true);
        return;
    }
    if (FPaintPending)
        return;
    FPaintPending = true;
    QTimer::singleShot(PaintIntervalMs - int(FPainted.elapsed()), this, [this] {
        if (FPaintPending && FProgramDepth == 0)
            ShowChanges();
    });
}

QByteArray TTextArea::ToStoredText(const QStringList &lines)
{
    qsizetype size = lines.size();
    for (const QString &line : lines)
        size += line.size();
    QByteArray text;
    text.reserve(size + size / 8);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += ToStoredText(lines[i]);
    }
    return text;
}

// ---------------------------------------------------------------------------
// The user's own editing

void TTextArea::TextModifying(int position, int modificationType, int length)
{
    // The component tells only where text goes in, not what it is; the
    // user's insertion is read once it is in, at the next notification or
    // at the end of the input event. Program changes read what they insert.
    UserInsertionDone();
    FExpandedValid = false;
    FExpanded = QByteArray();
    if ((modificationType & SC_MOD_BEFOREDELETE) && !FLongLines.IsEmpty() && !FTailsMayBeUnused)
        FTailsMayBeUnused = FLongLines.HoldsMarker(RangeBytes(position, length));
    if (FProgramDepth > 0)
        return;
    FUserChanged = true;
    if (modificationType & SC_MOD_BEFOREINSERT) {
        FHistory.NoteEdit(position, {}, length, true);
        FUserInsertion = position;
        FUserInsertionLength = length;
    } else {
        FHistory.NoteEdit(position, RangeBytes(position, length), 0, true);
        TextAreaAccessible::TextRemoving(this, position, length);
    }
}

void TTextArea::UserInsertionDone()
{
    if (FUserInsertionLength == 0)
        return;
    const QByteArrayView inserted = RangeBytes(FUserInsertion, FUserInsertionLength);
    FUserInsertionLength = 0;
    NoteInsertedText(inserted);
    FLongLines.NoteInserted(inserted);
    TextAreaAccessible::TextInserted(this, long(FUserInsertion), inserted);
}

void TTextArea::NoteInsertedText(QByteArrayView utf8)
{
    if (!FMayHoldNonAscii)
        FMayHoldNonAscii = HoldsNonAscii(utf8);
}

bool TTextArea::Shorten(qint64 &from, qint64 &to, QByteArrayView text, bool mayJoin, QByteArray &shortened)
{
    for (;;) {
        const long firstLine = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)from);
        const long lastLine = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)to);
        const qint64 before = from - SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)firstLine);
        const qint64 after = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)lastLine) - to;
        char32_t joinTo =
            mayJoin && before >= 4 && !FLongLines.IsEmpty() ? FLongLines.MarkerAtEnd(RangeBytes(from - 4, 4)) : 0;
        // A tail the undo history may bring back as it was grows only within
        // the change that made it.
        if (joinTo && (FProgramUndoable || FProgramDepth == 0)
            && std::find(FFreshMarkers.begin(), FFreshMarkers.end(), joinTo) == FFreshMarkers.end())
            joinTo = 0;
        const bool changed = FLongLines.Shorten(text, before, after, joinTo, shortened);
        const char32_t refused = FLongLines.Unadmitted();
        if (!refused) {
            if (changed) {
                ShowLabels();
                if (FProgramDepth > 0)
                    FFreshMarkers.insert(FFreshMarkers.end(), FLongLines.Touched().begin(), FLongLines.Touched().end());
            }
            return changed;
        }
        // Every marker character is in use and the text holds one of them:
        // the text cannot go in beside that marker. A program change (which
        // no undo takes back) puts that tail back into its line first; the
        // user's own insertion, which undo could take back, does not happen.
        FTailsMayBeUnused = true;
        if (FProgramDepth == 0) {
            shortened.clear();
            QApplication::beep();
            return true;
        }
        GiveUpTail(refused, from, to);
    }
}

void TTextArea::GiveUpTail(char32_t marker, qint64 &from, qint64 &to)
{
    // A stand-in's character goes back into the text: a marker in use that
    // it would be taken for goes first.
    if (const char32_t standsFor = FLongLines.StandsFor(marker); standsFor && FLongLines.TailBytes(standsFor) > 0)
        GiveUpTail(standsFor, from, to);
    const QByteArray code = TLongLines::Encode(marker);
    const qint64 at = StoredBytes().indexOf(code);
    const QByteArray bytes = FLongLines.GiveUp(marker);
    SendScintilla(SCI_CLEARREPRESENTATION, reinterpret_cast<unsigned long>(code.constData()));
    // The history may hold the marker whose tail is gone: nothing of it can
    // be undone any more.
    FHistoryLost = true;
    if (at < 0)
        return;
    SendScintilla(SCI_SETTARGETRANGE, (unsigned long)at, long(at + code.size()));
    SendScintilla(SCI_REPLACETARGET, (unsigned long)bytes.size(), bytes.data());
    const qint64 grown = bytes.size() - code.size();
    if (at < from)
        from += grown;
    if (at < to)
        to += grown;
}

void TTextArea::ShowLabels()
{
    const QLocale locale;
    for (const char32_t marker : FLongLines.Touched()) {
        // A stand-in is drawn as the character it stands for.
        const QByteArray label =
            FLongLines.IsStandIn(marker)
                ? FLongLines.Expand(TLongLines::Encode(marker))
                : DataConst::LongLineRest.arg(locale.toString(FLongLines.TailCharacters(marker))).toUtf8();
        SendScintilla(SCI_SETREPRESENTATION, TLongLines::Encode(marker).constData(), label.constData());
    }
}

bool TTextArea::TypeAdmitted(const QString &text)
{
    // Typed text goes in as it is, unless it holds a character in use as a
    // label's marker: then it goes in with a stand-in, as a paste would.
    const QByteArray utf8 = text.toUtf8();
    if (FLongLines.Admits(utf8))
        return false;
    QByteArray stored;
    qint64 from = SendScintilla(SCI_GETSELECTIONSTART), to = SendScintilla(SCI_GETSELECTIONEND);
    if (!Shorten(from, to, utf8, false, stored))
        stored = utf8;
    FTailsMayBeUnused = true;
    if (!stored.isEmpty())
        SendScintilla(SCI_REPLACESEL, 0UL, stored.constData());
    return true;
}

void TTextArea::DropUnusedTails()
{
    // A tail stays while the text or the undo history holds its marker. An
    // empty text also forgets the marker characters it held.
    if (!FTailsMayBeUnused && ByteLength() > 0)
        return;
    bool held = false;
    FHistory.ForEachKept([&](QByteArrayView kept) { held = held || FLongLines.HoldsMarker(kept); });
    if (held)
        return;
    FTailsMayBeUnused = false;
    for (const char32_t marker : FLongLines.KeepOnlyIn(StoredBytes()))
        SendScintilla(SCI_CLEARREPRESENTATION, reinterpret_cast<unsigned long>(TLongLines::Encode(marker).constData()));
}

QMimeData *TTextArea::toMimeData(const QByteArray &text, bool rectangular) const
{
    // What is copied or dragged out is the whole text.
    return QsciScintilla::toMimeData(FLongLines.IsEmpty() ? text : FLongLines.Expand(text), rectangular);
}

QByteArray TTextArea::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    // A paste or a drop, about to replace the selection: its long lines are
    // set aside as they come in. Each such insertion keeps tails of its own,
    // so that undo takes it out whole; the tails of one that does not happen
    // go at the next program change.
    QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    auto *self = const_cast<TTextArea *>(this);
    QByteArray shortened;
    qint64 from = SendScintilla(SCI_GETSELECTIONSTART), to = SendScintilla(SCI_GETSELECTIONEND);
    if (!self->Shorten(from, to, text, false, shortened))
        return text;
    self->FTailsMayBeUnused = true;
    return shortened;
}

template <class TBase>
bool TTextArea::UserInput(TBase base)
{
    // Every way the user edits (keys, input methods, the mouse, drops, the
    // context menu) arrives as an event of the area or of its viewport.
    const bool handled = base();
    UserInsertionDone();
    if (FUserChanged && FProgramDepth == 0) {
        FUserChanged = false;
        CommitUserEdits();
        emit Changed();
    }
    return handled;
}

bool TTextArea::event(QEvent *e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) {
        const bool handled = QsciScintilla::event(e);
        ApplyLook();
        return handled;
    }
    return UserInput([&] { return QsciScintilla::event(e); });
}

bool TTextArea::viewportEvent(QEvent *e)
{
    return UserInput([&] { return QsciScintilla::viewportEvent(e); });
}

bool TTextArea::HasHiddenText() const
{
    return !FLongLines.IsEmpty() && FLongLines.HoldsMarker(StoredBytes());
}

void TTextArea::contextMenuEvent(QContextMenuEvent *e)
{
    // The component's menu, its Undo and Redo enabled by this area's history.
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QAction *> actions = menu->actions();
    if (!isReadOnly() && actions.size() >= 2) {
        actions[0]->setEnabled(CanUndo());
        actions[1]->setEnabled(CanRedo());
    }
    menu->popup(e->globalPos());
}

void TTextArea::keyPressEvent(QKeyEvent *e)
{
    // The keys of Undo and Redo walk this area's history.
    if (const QsciCommand *command = standardCommands()->boundTo(e->keyCombination().toCombined())) {
        if (command->command() == QsciCommand::Undo || command->command() == QsciCommand::Redo) {
            if (!isReadOnly())
                command->command() == QsciCommand::Undo ? Undo() : Redo();
            e->accept();
            return;
        }
    }
    // A Ctrl key that no command takes types nothing, as in other text
    // fields (Ctrl + Alt is AltGr on some keyboards and types).
    const Qt::KeyboardModifiers mods = e->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && !e->text().isEmpty()) {
        QKeyEvent silent(e->type(), e->key(), mods, e->nativeScanCode(), e->nativeVirtualKey(), e->nativeModifiers(),
                         QString(), e->isAutoRepeat(), ushort(e->count()), e->device());
        QsciScintilla::keyPressEvent(&silent);
        e->setAccepted(silent.isAccepted());
        return;
    }
    if (!e->text().isEmpty() && TypeAdmitted(e->text())) {
        e->accept();
        return;
    }
    QsciScintilla::keyPressEvent(e);
}

void TTextArea::inputMethodEvent(QInputMethodEvent *e)
{
    const QString commit = e->commitString();
    if (commit.isEmpty() || FLongLines.Admits(commit.toUtf8())) {
        QsciScintilla::inputMethodEvent(e);
        return;
    }
    // The composition is ended by the component, the text goes in here.
    QInputMethodEvent rest(e->preeditString(), e->attributes());
    QsciScintilla::inputMethodEvent(&rest);
    TypeAdmitted(commit);
    e->accept();
}

void TTextArea::wheelEvent(QWheelEvent *e)
{
    // Ctrl + wheel zooms in a code editor; here it scrolls like any wheel.
    if (e->modifiers() & Qt::ControlModifier) {
        QWheelEvent plain(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                          e->modifiers() & ~Qt::ControlModifier, e->phase(), e->inverted(), e->source());
        QsciScintilla::wheelEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    QsciScintilla::wheelEvent(e);
}
