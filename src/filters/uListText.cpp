/*
 * Finds the lines of a UTF-8 text in place, and rebuilds a text with edits made. The constructor
 * counts the lines once and notes whether a CR occurs. LineEnd and StartOfLine, which WalkBackward
 * relies on, then either search memory for LF alone or test byte by byte for both breaks.
 * EditedText works apart from the class, in one forward pass over the raw bytes.
 */
#include "filters/uListText.h"

#include <algorithm>

TListText::TListText(TMadeOf, QByteArray utf8) : FText(std::move(utf8))
{
    const char *p = FText.constData();
    const qsizetype n = FText.size();
    FHasCr = std::memchr(p, '\r', size_t(n)) != nullptr;
    qint64 breaks = 0;
    if (!FHasCr) {
        breaks = std::count(p, p + n, '\n');
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == '\n') {
                ++breaks;
            } else if (p[i] == '\r') {
                ++breaks;
                // Steps over the LF of a CR LF, which would otherwise count as a second break.
                if (i + 1 < n && p[i + 1] == '\n')
                    ++i;
            }
        }
    }
    // Text lines are one more than the breaks; the last one, when empty, is not a line.
    const bool lastEmpty = n == 0 || p[n - 1] == '\n' || p[n - 1] == '\r';
    // "a\r\nb\n" has two breaks and an empty last text line: 2 + 1 - 1 = 2 lines. The empty text
    // gives 0 + 1 - 1 = 0.
    FCount = int(breaks + 1 - (lastEmpty ? 1 : 0));
}

TListText TListText::FromLines(const TStringList &lines)
{
    QByteArray text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += lines[i].toUtf8();
        text += '\n';
    }
    return FromUtf8(std::move(text));
}

qsizetype TListText::LineEnd(qsizetype offset) const
{
    const char *p = FText.constData();
    const qsizetype n = FText.size();
    if (!FHasCr) {
        const void *found = std::memchr(p + offset, '\n', size_t(n - offset));
        return found ? static_cast<const char *>(found) - p : n;
    }
    qsizetype i = offset;
    while (i < n && p[i] != '\n' && p[i] != '\r')
        ++i;
    return i;
}

qsizetype TListText::StartOfLine(qsizetype end) const
{
    const char *p = FText.constData();
    if (!FHasCr) {
        const char *found = LastLf(p, end);
        return found ? found - p + 1 : 0;
    }
    qsizetype i = end;
    while (i > 0 && p[i - 1] != '\n' && p[i - 1] != '\r')
        --i;
    return i;
}

QByteArray EditedText(QByteArrayView utf8, std::vector<TLineEdit> edits)
{
    // Stable, so that edits of one line keep their given order and the first of them survives
    // std::unique.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const TLineEdit &a, const TLineEdit &b) { return a.Index < b.Index; });
    edits.erase(std::unique(edits.begin(), edits.end(),
                            [](const TLineEdit &a, const TLineEdit &b) { return a.Index == b.Index; }),
                edits.end());
    const char *p = utf8.data();
    const qsizetype n = utf8.size();
    QByteArray text;
    text.reserve(n);
    qsizetype start = 0;  // of text line `line`
    // Negative indices sort to the front and are passed over here: `line` would never equal one,
    // and the edits behind it would never be made.
    auto edit = std::find_if(edits.begin(), edits.end(), [](const TLineEdit &e) { return e.Index >= 0; });
    for (int line = 0; edit != edits.end(); ++line) {
        // the text line's end, and the start of the next one past its break
        qsizetype end = start;
        while (end < n && p[end] != '\n' && p[end] != '\r')
            ++end;
        // In "a\r\nb" the first line has end 1 and next 3; with a lone LF next would be 2.
        const qsizetype next = end == n ? n : end + (p[end] == '\r' && end + 1 < n && p[end + 1] == '\n' ? 2 : 1);
        if (line == edit->Index) {
            if (edit->Replace) {
                text.append(edit->Text);
                text.append(p + end, next - end);
            }
            ++edit;
        } else {
            text.append(p + start, next - start);
        }
        start = next;
        if (end == n)
            break;  // that was the last text line
    }
    // the lines after the last change stay as they are
    text.append(p + start, n - start);
    return text;
}
