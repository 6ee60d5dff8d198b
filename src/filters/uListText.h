#pragma once
// The compact copy of the address list that a filter's worker reads: the
// list's text as UTF-8 in one buffer, with the list's own line model (lines
// end at CR LF, a lone CR or a lone LF; a last text line that is empty is not
// a line of the list). A million lines cost their bytes and nothing more.

#include "common/uDataType.h"
#include "common/uLineEdit.h"

#include <QByteArray>

#include <cstring>
#include <string_view>
#include <vector>

// The last LF before `end`, or null. The search goes back a few kilobytes at
// a time: memrchr over the whole text before `end` is as fast where it finds
// the LF near its end, but AddressSanitizer's interceptor checks all of the
// range it is given, which would make a walk up a large list quadratic there.
inline const char *LastLf(const char *text, qsizetype end)
{
    constexpr qsizetype Window = 4096;
    while (end > 0) {
        const qsizetype from = end > Window ? end - Window : 0;
        if (const void *found = memrchr(text + from, '\n', size_t(end - from)))
            return static_cast<const char *>(found);
        end = from;
    }
    return nullptr;
}

class TListText
{
public:
    // Takes the text as it is stored (UTF-8, any of the three breaks).
    static TListText FromUtf8(QByteArray utf8) { return TListText(TMadeOf{}, std::move(utf8)); }
    // The lines joined with LF.
    static TListText FromLines(const TStringList &lines);

    int Count() const { return FCount; }
    std::string_view Text() const { return {FText.constData(), size_t(FText.size())}; }
    // The end of the line that starts at `offset`: the position of its break,
    // or the end of the text.
    qsizetype LineEnd(qsizetype offset) const;
    // Visits the lines from the last to the first: visit(index, bytes, offset)
    // returns false to stop the walk.
    template <class F>
    void WalkBackward(F &&visit) const;
    // Frees the text; Count() stays.
    void Release() { FText = QByteArray(); }

private:
    // Made only by the two functions above, so that a brace list of lines
    // given where either a list text or a string list would do means the
    // string list.
    struct TMadeOf
    {};
    TListText(TMadeOf, QByteArray utf8);
    qsizetype StartOfLine(qsizetype end) const;
    qsizetype BreakBefore(qsizetype position) const
    {
        const char *p = FText.constData();
        return position >= 2 && p[position - 1] == '\n' && p[position - 2] == '\r' ? 2 : 1;
    }

    QByteArray FText;
    int FCount = 0;
    bool FHasCr = false;  // the text holds a CR: lines cannot be found by LF alone
};

template <class F>
void TListText::WalkBackward(F &&visit) const
{
    if (FCount == 0)
        return;
    const char *p = FText.constData();
    qsizetype end = FText.size();
    // The empty text line after a final break is not a line of the list.
    if (end > 0 && (p[end - 1] == '\n' || p[end - 1] == '\r'))
        end -= BreakBefore(end);
    for (int i = FCount - 1; i >= 0; --i) {
        const qsizetype start = StartOfLine(end);
        if (!visit(i, std::string_view(p + start, size_t(end - start)), start))
            return;
        if (i > 0)
            end = start - BreakBefore(start);
    }
}

// A list's text with these changes made, as the address list makes them on
// its text area: line Index goes with its break (the last text line, which
// has none, loses only its characters), or its characters become Text and its
// break stays. Every index is a line of `utf8` (its text lines, split at CR LF,
// a lone CR or a lone LF); indices out of range are skipped, and of two
// changes of one line the first counts.
QByteArray EditedText(QByteArrayView utf8, std::vector<TLineEdit> edits);
