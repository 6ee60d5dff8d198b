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
                if (i + 1 < n && p[i + 1] == '\n')
                    ++i;
            }
        }
    }
    // Text lines are one more than the breaks; the last one, when empty, is not a line.
    const bool lastEmpty = n == 0 || p[n - 1] == '\n' || p[n - 1] == '\r';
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
        const void *found = memrchr(p, '\n', size_t(end));
        return found ? static_cast<const char *>(found) - p + 1 : 0;
    }
    qsizetype i = end;
    while (i > 0 && p[i - 1] != '\n' && p[i - 1] != '\r')
        --i;
    return i;
}
