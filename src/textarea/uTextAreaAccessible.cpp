/*
 * Answers a screen reader's questions about a text area and tells it of edits and caret moves. Qt
 * and its clients count in UTF-16 offsets, the editor component in UTF-8 byte positions, so a
 * question goes through PositionOf() on the way in and OffsetOf() on the way out, with Scintilla
 * messages in between. Nothing about the text is stored here: each answer is worked out from the
 * area's present state. The factory has to be installed before Qt first makes an interface for an
 * area, and a removal has to be reported while the text is still there.
 */
#include "textarea/uTextAreaAccessible.h"

#include "textarea/uTextArea.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// One interface stands for one text area: the widget base supplies the general answers, such as
// name and geometry, and the text base the questions about content, caret and selection.
class TTextAreaInterface : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // Qt makes this interface for every text area that is shown, whether a
    // screen reader asks or not; the line index is made at the first question.
    explicit TTextAreaInterface(TTextArea *area) : QAccessibleWidget(area, QAccessible::EditableText), FArea(area) {}

    // Qt finds the text functions only through this call. With two base classes the text part lies
    // at another address than the object, so the pointer has to be cast to that base before it
    // becomes a void pointer.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.selectableText = true;
        st.multiLine = true;
        if (FArea->isReadOnly())
            st.readOnly = true;
        else
            st.editable = true;
        return st;
    }

    QString text(QAccessible::Text t) const override
    {
        // This converts the whole text at once, unlike text(from, to), which reads only the range
        // asked for.
        if (t == QAccessible::Value)
            return FArea->PlainText();
        return QAccessibleWidget::text(t);
    }

    // --- offsets and byte positions

    long Send(unsigned int message, unsigned long w = 0, long l = 0) const
    {
        return FArea->SendScintilla(message, w, l);
    }

    // A line index in UTF-16 code units, kept up to date by the text area
    // once made: an offset then costs a look-up. The text area drops it when
    // its text empties.
    void NeedIndex() const
    {
        // The component is asked first, so an index that already exists is not allocated a second
        // time.
        if (Send(QsciScintillaBase::SCI_GETLINECHARACTERINDEX) & QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16)
            return;
        Send(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX, QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
    }

    // In a text of ASCII characters only, offsets are byte positions, and no
    // index needs upkeep as the text changes.
    int OffsetOf(long position) const
    {
        // The cast to int limits offsets to the range Qt's interface can express.
        if (!FArea->MayHoldNonAscii())
            return int(position);
        NeedIndex();
        const long line = Send(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)position);
        const long lineStart = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
        const long base = Send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, (unsigned long)line,
                               QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
        // The index gives the offset of the line's start, and only the part of the line before the
        // position is counted. In "é", LF, "aéb", the b is at byte 6: its line starts at byte 3
        // and offset 2, "aé" adds 2 units, so the offset is 4.
        return int(base + Send(QsciScintillaBase::SCI_COUNTCODEUNITS, (unsigned long)lineStart, position));
    }
    long PositionOf(int offset) const
    {
        // Offsets from outside may lie beyond the text and are moved to its nearest end.
        // characterCount() uses OffsetOf() only, so the two do not call each other in a circle.
        offset = std::clamp(offset, 0, characterCount());
        if (!FArea->MayHoldNonAscii())
            return offset;
        NeedIndex();
        const long line = Send(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, (unsigned long)offset,
                               QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
        const long base = Send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, (unsigned long)line,
                               QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
        const long lineStart = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
        // The reverse of OffsetOf(): in its example, offset 4 falls in the line with base 2 and
        // start 3, and 2 units on from there is byte 6.
        return Send(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, (unsigned long)lineStart, offset - base);
    }
    QString Range(long from, long to) const
    {
        // An empty or reversed range gives an empty string, which also keeps the buffer size below
        // from being negative.
        if (to <= from)
            return {};
        QByteArray bytes(to - from, Qt::Uninitialized);
        // Scintilla writes a terminating zero after the text; it fits because a QByteArray has
        // room for one byte past its size.
        FArea->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, bytes.data());
        return QString::fromUtf8(bytes);
    }

    // --- the text interface

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const long start = Send(QsciScintillaBase::SCI_GETSELECTIONSTART);
        const long end = Send(QsciScintillaBase::SCI_GETSELECTIONEND);
        // There is one selection at most, with index 0. For another index, or when nothing is
        // selected, both offsets stay 0.
        if (selectionIndex != 0 || start == end)
            return;
        *startOffset = OffsetOf(start);
        *endOffset = OffsetOf(end);
    }
    int selectionCount() const override
    {
        return Send(QsciScintillaBase::SCI_GETSELECTIONSTART) != Send(QsciScintillaBase::SCI_GETSELECTIONEND) ? 1 : 0;
    }
    // Only one selection is offered, so adding one replaces the present one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        // The selection collapses to the caret, and the text stays as it is.
        if (selectionIndex == 0)
            Send(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)Send(QsciScintillaBase::SCI_GETCURRENTPOS));
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // The start becomes the anchor and the end the caret. Scintilla gives negative arguments a
        // special meaning here; PositionOf() clamps, so none gets through.
        if (selectionIndex == 0)
            Send(QsciScintillaBase::SCI_SETSEL, (unsigned long)PositionOf(startOffset), PositionOf(endOffset));
    }
    int cursorPosition() const override { return OffsetOf(Send(QsciScintillaBase::SCI_GETCURRENTPOS)); }
    void setCursorPosition(int position) override
    {
        Send(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)PositionOf(position));
    }
    QString text(int startOffset, int endOffset) const override
    {
        return Range(PositionOf(startOffset), PositionOf(endOffset));
    }
    int characterCount() const override { return OffsetOf(FArea->ByteLength()); }

    // The boundaries of the unit of text around `offset`, as offsets.
    std::pair<int, int> Unit(int offset, QAccessible::TextBoundaryType type) const
    {
        const int count = characterCount();
        // Clamped here as well as in PositionOf(), because the offset itself is used below.
        offset = std::clamp(offset, 0, count);
        if (type == QAccessible::NoBoundary)
            return {0, count};
        const long position = PositionOf(offset);
        const long line = Send(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)position);
        const long lineStart = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
        const long lineEnd = Send(QsciScintillaBase::SCI_GETLINEENDPOSITION, (unsigned long)line);
        const int lineFirst = OffsetOf(lineStart);
        const int lineLast = OffsetOf(lineEnd);
        switch (type) {
        case QAccessible::CharBoundary: {
            const long next = Send(QsciScintillaBase::SCI_POSITIONAFTER, (unsigned long)position);
            // The next character may be several bytes and two code units further: for an emoji of
            // four bytes the pair is offset and offset + 2. At the end of the text both are equal.
            return {offset, OffsetOf(next)};
        }
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            // Only this line is decoded, so a word or sentence ends at the line's end at the
            // latest, and the cost depends on the line and not on the text.
            const QString lineText = Range(lineStart, lineEnd);
            QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                         : QTextBoundaryFinder::Sentence,
                                       lineText);
            // An offset inside the line's break lies past the decoded text and is taken as the
            // line's end.
            const int within = std::min(offset - lineFirst, int(lineText.size()));
            finder.setPosition(within);
            int first = within;
            // An offset at the start of a word or sentence stays there; from elsewhere the finder
            // steps back. In "one two", offset 5 goes back to 4, and the next boundary is 7, which
            // gives "two". Where there is no boundary before, the finder returns -1, which becomes
            // 0.
            if (!finder.isAtBoundary() || !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                first = std::max(qsizetype(0), finder.toPreviousBoundary());
            // The step back moved the finder, so it is set again before looking forward.
            finder.setPosition(within);
            const qsizetype next = finder.toNextBoundary();
            // No further boundary means that the unit runs to the line's end.
            const int last = int(next < 0 ? lineText.size() : next);
            return {lineFirst + first, lineFirst + last};
        }
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
        default:
            // The break is left out of the range, yet an offset on the break still belongs to the
            // line it ends.
            return {lineFirst, lineLast};
        }
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        const auto [first, last] = Unit(offset, type);
        *startOffset = first;
        *endOffset = last;
        return text(first, last);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const int first = Unit(offset, type).first;
        if (first <= 0)
            return {};
        // The offset just before this unit lies in the preceding one. For lines that is the break:
        // in "ab", LF, "cd", offset 4 has its line start at 3, and offset 2 leads to "ab".
        return textAtOffset(first - 1, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const int last = Unit(offset, type).second;
        // A unit that reaches the end of the text has none after it: the result is empty and both
        // offsets stay -1.
        if (last >= characterCount())
            return {};
        return textAtOffset(last
                                + (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary ? 1 : 0),
                            type, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        const long position = PositionOf(offset);
        const int x = int(Send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position));
        const int y = int(Send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
        const long next = Send(QsciScintillaBase::SCI_POSITIONAFTER, (unsigned long)position);
        const int nextX = int(Send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, next));
        const int height = int(Send(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        const QPoint topLeft = FArea->viewport()->mapToGlobal(QPoint(x, y));
        // The width is the distance to the next character. That one may be on the next line,
        // further left, or missing at the end of the text, so the width is at least 1.
        return QRect(topLeft, QSize(std::max(1, nextX - x), height));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = FArea->viewport()->mapFromGlobal(point);
        const long position = Send(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, (unsigned long)local.x(), local.y());
        // Scintilla answers -1 for a point that is not close to a character, and this is passed on
        // instead of being converted.
        return position < 0 ? -1 : OffsetOf(position);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // Scintilla takes the less important end first: when the range does not fit in the view,
        // its start is the part kept visible.
        Send(QsciScintillaBase::SCI_SCROLLRANGE, (unsigned long)PositionOf(endIndex), PositionOf(startIndex));
    }
    // The text has no formatting to report, so it is described as a single run without attributes.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        Q_UNUSED(offset);
        return {};
    }

private:
    // Not owned: the interface only refers to the widget.
    TTextArea *FArea;
};

QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    // Qt tries the class names of an object from its own class up through its bases, so a class
    // derived from the text area arrives here too. The null result below leaves other objects to
    // other factories.
    if (className == QLatin1String("TTextArea") && object && object->isWidgetType())
        return new TTextAreaInterface(static_cast<TTextArea *>(object));
    return nullptr;
}

TTextAreaInterface *ExistingInterface(TTextArea *area)
{
    // Only a screen reader that listens has asked for the interface; nothing
    // is created for one that does not.
    if (!QAccessible::isActive())
        return nullptr;
    // The cast relies on Factory() having made the interface. Qt keeps the interface it first made
    // for an object, so InstallFactory() has to run before that. The result may be null, which the
    // callers check.
    return static_cast<TTextAreaInterface *>(QAccessible::queryAccessibleInterface(area));
}

}  // namespace

namespace TextAreaAccessible {

void InstallFactory()
{
    // The static local runs its initialiser once, however often this function is called.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void TextRemoving(TTextArea *area, long position, long length)
{
    if (TTextAreaInterface *iface = ExistingInterface(area)) {
        // Both the offset and the removed text are read from the area, so this has to run before
        // the bytes go.
        QAccessibleTextRemoveEvent event(area, iface->OffsetOf(position), iface->Range(position, position + length));
        QAccessible::updateAccessibility(&event);
    }
}

void TextInserted(TTextArea *area, long position, QByteArrayView utf8)
{
    // The text before the insertion is as it was, and so is the offset.
    if (TTextAreaInterface *iface = ExistingInterface(area)) {
        // The inserted text comes from the caller and is not read back from the area; `position`
        // is where it starts.
        QAccessibleTextInsertEvent event(area, iface->OffsetOf(position), QString::fromUtf8(utf8));
        QAccessible::updateAccessibility(&event);
    }
}

void CaretMoved(TTextArea *area)
{
    if (TTextAreaInterface *iface = ExistingInterface(area)) {
        // The offset is taken from the area at the time of the call, so the caret must already be
        // in its final place.
        QAccessibleTextCursorEvent event(area, iface->cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace TextAreaAccessible
