#include "textarea/uLongLines.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char32_t FirstMarker = 0x100000;
constexpr char32_t LastMarker = 0x10FFFD;

bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

bool IsContinuation(char c)
{
    return (quint8(c) & 0xC0) == 0x80;
}

qint64 CountCharacters(QByteArrayView bytes)
{
    qint64 n = 0;
    for (const char c : bytes)
        n += !IsContinuation(c);
    return n;
}

// The start of the first run of at least `length` bytes without a break that
// starts at `from` or right after a break, or -1. Each probe looks back from
// the last byte such a run would have to the nearest break, so a text of
// short lines costs a few bytes per `length` bytes.
qsizetype LongRun(QByteArrayView text, qsizetype from, qsizetype to, qsizetype length)
{
    qsizetype runStart = from;
    while (runStart + length <= to) {
        qsizetype k = runStart + length - 1;
        while (k >= runStart && !IsBreak(text[k]))
            --k;
        if (k < runStart)
            return runStart;
        runStart = k + 1;
    }
    return -1;
}

qsizetype NextBreak(QByteArrayView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (IsBreak(text[i]))
            return i;
    return -1;
}

} // namespace

template <class TVisit>
void TLongLines::ForEachPlane16(QByteArrayView text, TVisit visit)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const void *found = std::memchr(data + i, 0xF4, size_t(size - i));
        if (!found)
            return;
        i = static_cast<const char *>(found) - data;
        if (i + 3 < size && (quint8(data[i + 1]) & 0xF0) == 0x80 && IsContinuation(data[i + 2])
            && IsContinuation(data[i + 3])) {
            const char32_t c = 0x100000 | char32_t(quint8(data[i + 1]) & 0x0F) << 12
                               | char32_t(quint8(data[i + 2]) & 0x3F) << 6 | char32_t(quint8(data[i + 3]) & 0x3F);
            visit(i, c);
            i += 4;
        } else {
            ++i;
        }
    }
}

QByteArray TLongLines::Encode(char32_t marker)
{
    QByteArray bytes(4, Qt::Uninitialized);
    bytes[0] = char(0xF4);
    bytes[1] = char(0x80 | ((marker >> 12) & 0x0F));
    bytes[2] = char(0x80 | ((marker >> 6) & 0x3F));
    bytes[3] = char(0x80 | (marker & 0x3F));
    return bytes;
}

bool TLongLines::Shorten(QByteArrayView text, qsizetype before, qsizetype after, char32_t joinTo,
                         const std::function<QByteArrayView()> &document, QByteArray &shortened)
{
    FTouched.clear();
    if (text.isEmpty() || (joinTo == 0 && before + text.size() + after <= ShownBytes))
        return false;

    const qsizetype size = text.size();
    const qsizetype firstEnd = [&] {
        const qsizetype b = NextBreak(text, 0);
        return b < 0 ? size : b;
    }();
    qsizetype lastStart = size;
    while (lastStart > firstEnd && !IsBreak(text[lastStart - 1]))
        --lastStart;
    const bool oneLine = firstEnd == size;
    if (oneLine)
        lastStart = 0;

    // Whether a line of the text, [start, end), is cut, and where.
    auto keepOf = [&](qsizetype start, qsizetype end) -> qsizetype {
        const qsizetype lead = start == 0 ? before : 0;
        const qsizetype trail = end == size ? after : 0;
        const qsizetype length = end - start;
        if (lead + length + trail <= ShownBytes)
            return -1;
        qsizetype keep = std::clamp<qsizetype>(ShownBytes - lead - trail, 0, length);
        if (length - keep < MinTailBytes)
            return -1;
        while (keep > 0 && IsContinuation(text[start + keep]))
            --keep;
        return keep;
    };

    bool changed = false;
    qsizetype copied = 0;
    auto cut = [&](qsizetype start, qsizetype end, qsizetype keep) {
        const char32_t marker = NewMarker(document, text);
        if (marker == 0)
            return;
        if (!changed) {
            shortened.clear();
            shortened.reserve(std::min<qsizetype>(size, 64 << 10));
        }
        changed = true;
        shortened.append(text.sliced(copied, start + keep - copied));
        shortened.append(Encode(marker));
        AddToTail(marker, text.sliced(start + keep, end - start - keep));
        copied = end;
    };

    // The first line: joined to the tail before it, or cut like any other.
    if (joinTo != 0 && firstEnd > 0 && FTails.count(joinTo)) {
        AddToTail(joinTo, text.first(firstEnd));
        shortened.clear();
        changed = true;
        copied = firstEnd;
    } else if (const qsizetype keep = keepOf(0, firstEnd); keep >= 0) {
        cut(0, firstEnd, keep);
    }
    if (oneLine)
        return changed;

    // Lines between the first and the last: only one of more than
    // ShownBytes + MinTailBytes is cut.
    const qsizetype middleLength = ShownBytes + MinTailBytes;
    for (qsizetype from = firstEnd + 1;;) {
        const qsizetype start = LongRun(text, from, lastStart, middleLength);
        if (start < 0)
            break;
        const qsizetype end = NextBreak(text, start);
        cut(start, end, keepOf(start, end));
        from = end + 1;
    }

    if (const qsizetype keep = keepOf(lastStart, size); keep >= 0)
        cut(lastStart, size, keep);
    if (changed)
        shortened.append(text.sliced(copied));
    return changed;
}

void TLongLines::NoteInserted(QByteArrayView text)
{
    if (!FTextRead)
        return;
    ForEachPlane16(text, [&](qsizetype, char32_t c) {
        if (!FTails.count(c))
            FForeign.insert(c);
    });
}

char32_t TLongLines::NewMarker(const std::function<QByteArrayView()> &document, QByteArrayView text)
{
    if (!FTextRead) {
        // The first tail: markers must differ from what the text holds.
        auto note = [&](qsizetype, char32_t c) { FForeign.insert(c); };
        if (document)
            ForEachPlane16(document(), note);
        ForEachPlane16(text, note);
        FTextRead = true;
    }
    for (char32_t tries = 0; tries <= LastMarker - FirstMarker; ++tries) {
        const char32_t c = FNext;
        FNext = FNext == LastMarker ? FirstMarker : FNext + 1;
        if (!FTails.count(c) && !FForeign.count(c)) {
            FTails.emplace(c, TTail{});
            return c;
        }
    }
    return 0;
}

void TLongLines::AddToTail(char32_t marker, QByteArrayView bytes)
{
    TTail &tail = FTails[marker];
    tail.Bytes.append(bytes);
    tail.Characters += CountCharacters(bytes);
    if (std::find(FTouched.begin(), FTouched.end(), marker) == FTouched.end())
        FTouched.push_back(marker);
}

QByteArray TLongLines::Expand(QByteArrayView stored) const
{
    if (FTails.empty())
        return stored.toByteArray();
    qsizetype size = stored.size();
    ForEachPlane16(stored, [&](qsizetype, char32_t c) {
        if (const auto tail = FTails.find(c); tail != FTails.end())
            size += tail->second.Bytes.size() - 4;
    });
    QByteArray text;
    text.reserve(size);
    qsizetype copied = 0;
    ForEachPlane16(stored, [&](qsizetype at, char32_t c) {
        const auto tail = FTails.find(c);
        if (tail == FTails.end())
            return;
        text.append(stored.sliced(copied, at - copied));
        text.append(tail->second.Bytes);
        copied = at + 4;
    });
    text.append(stored.sliced(copied));
    return text;
}

bool TLongLines::HoldsMarker(QByteArrayView stored) const
{
    if (FTails.empty())
        return false;
    bool holds = false;
    ForEachPlane16(stored, [&](qsizetype, char32_t c) { holds = holds || FTails.count(c); });
    return holds;
}

char32_t TLongLines::MarkerAtEnd(QByteArrayView stored) const
{
    if (FTails.empty() || stored.size() < 4)
        return 0;
    char32_t marker = 0;
    ForEachPlane16(stored.last(4), [&](qsizetype, char32_t c) { marker = c; });
    return FTails.count(marker) ? marker : 0;
}

qint64 TLongLines::TailCharacters(char32_t marker) const
{
    const auto tail = FTails.find(marker);
    return tail == FTails.end() ? 0 : tail->second.Characters;
}

qint64 TLongLines::TailBytes(char32_t marker) const
{
    const auto tail = FTails.find(marker);
    return tail == FTails.end() ? 0 : tail->second.Bytes.size();
}

std::vector<char32_t> TLongLines::KeepOnlyIn(QByteArrayView stored)
{
    std::unordered_set<char32_t> held;
    if (!FTails.empty())
        ForEachPlane16(stored, [&](qsizetype, char32_t c) { held.insert(c); });
    std::vector<char32_t> dropped;
    for (auto i = FTails.begin(); i != FTails.end();) {
        if (held.count(i->first)) {
            ++i;
        } else {
            dropped.push_back(i->first);
            i = FTails.erase(i);
        }
    }
    if (FTails.empty()) {
        FTextRead = false;
        FForeign.clear();
    }
    return dropped;
}
