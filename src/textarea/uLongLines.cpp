#include "textarea/uLongLines.h"

#include <algorithm>
#include <cstring>

namespace {

// Marker characters in all: planes 4 to 13, 15 and 16, each without its two
// noncharacters.
constexpr char32_t MarkerCharacters = 12 * 0xFFFE;

// The marker character after `c`, in the order 16, 15, 4 ... 13.
char32_t NextMarkerCharacter(char32_t c)
{
    // A plane's last two code points are noncharacters, so its last usable one ends in FFFD.
    // 0x10FFFD is followed by 0xF0000, 0xFFFFD by 0x40000, and 0xDFFFD by 0x100000, which closes
    // the cycle.
    if ((c & 0xFFFF) < 0xFFFD)
        return c + 1;
    const char32_t plane = c >> 16;
    const char32_t next = plane == 16 ? 15 : plane == 15 ? 4 : plane == 13 ? 16 : plane + 1;
    return next << 16;
}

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
    // With length 4 and the text "ab\ncdefg", the first probe starts at 'c' and meets the break at
    // 2. No run of 4 can start at or before that break, so the next one starts at 3 and is found
    // whole.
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

// `visit` gets the position of the character's first byte. Anything that is not a complete
// four-byte sequence is passed over one byte at a time, so a sequence cut off at the end is not
// read past.
template <class TVisit>
void TLongLines::ForEachMarkerCharacter(QByteArrayView text, TVisit visit)
{
    // Marker characters are four bytes long and start with F1 to F4; most
    // text is ASCII, looked at eight bytes at a time.
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, data + i, 8);
            // ASCII bytes have the high bit clear, so one test passes eight of them; memcpy allows
            // the read at any alignment.
            if (!(word & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const quint8 lead = quint8(data[i]);
        if (lead < 0xF1 || lead > 0xF4 || i + 3 >= size || !IsContinuation(data[i + 1]) || !IsContinuation(data[i + 2])
            || !IsContinuation(data[i + 3])) {
            ++i;
            continue;
        }
        // Joins 3 + 6 + 6 + 6 bits: F4 80 80 80 gives 0x100000. Encode() is the inverse.
        const char32_t c = char32_t(lead & 0x07) << 18 | char32_t(quint8(data[i + 1]) & 0x3F) << 12
                           | char32_t(quint8(data[i + 2]) & 0x3F) << 6 | char32_t(quint8(data[i + 3]) & 0x3F);
        if (IsMarkerCharacter(c))
            visit(i, c);
        i += 4;
    }
}

bool TLongLines::IsMarkerCharacter(char32_t c)
{
    const char32_t plane = c >> 16;
    return plane >= 4 && plane <= 16 && plane != 14 && (c & 0xFFFF) < 0xFFFE;
}

// Holds for code points from 0x10000 up, which take four bytes; other code here relies on that
// length when it steps over a marker.
QByteArray TLongLines::Encode(char32_t marker)
{
    QByteArray bytes(4, Qt::Uninitialized);
    bytes[0] = char(0xF0 | (marker >> 18));
    bytes[1] = char(0x80 | ((marker >> 12) & 0x3F));
    bytes[2] = char(0x80 | ((marker >> 6) & 0x3F));
    bytes[3] = char(0x80 | (marker & 0x3F));
    return bytes;
}

// True means that `shortened` replaces the text, even when it is empty because everything went to
// the tail of `joinTo`. The caller still has to look at Unadmitted() before inserting it.
bool TLongLines::Shorten(QByteArrayView text, qsizetype before, qsizetype after, char32_t joinTo,
                         QByteArray &shortened)
{
    FTouched.clear();
    FUnadmitted = 0;
    if (text.isEmpty())
        return false;

    const qsizetype size = text.size();
    const qsizetype firstEnd = [&] {
        const qsizetype b = NextBreak(text, 0);
        return b < 0 ? size : b;
    }();
    qsizetype lastStart = size;
    // Stops at the latest just after the first break, so with two lines or more lastStart lies
    // beyond firstEnd.
    while (lastStart > firstEnd && !IsBreak(text[lastStart - 1]))
        --lastStart;
    const bool oneLine = firstEnd == size;
    if (oneLine)
        lastStart = 0;

    // Whether a line of the text, [start, end), is cut, and where.
    auto keepOf = [&](qsizetype start, qsizetype end) -> qsizetype {
        // Only the first line continues what stands before the insertion and only the last runs
        // into what follows; a text of one line has both.
        const qsizetype lead = start == 0 ? before : 0;
        const qsizetype trail = end == size ? after : 0;
        const qsizetype length = end - start;
        if (lead + length + trail <= ShownBytes)
            return -1;
        // With 8000 bytes before and a line of 5000, 192 are kept and 4808 go to the tail. With
        // 8192 or more already there, nothing is kept and the marker comes first.
        qsizetype keep = std::clamp<qsizetype>(ShownBytes - lead - trail, 0, length);
        // A line of 8500 bytes on its own would leave a tail of 308, so it goes in whole, somewhat
        // over ShownBytes.
        if (length - keep < MinTailBytes)
            return -1;
        // Moves the cut back to the start of a character, so that neither the shown part nor the
        // tail holds half of one.
        while (keep > 0 && IsContinuation(text[start + keep]))
            --keep;
        return keep;
    };

    // Where the text is cut: [Shown, End) of a line goes to a tail.
    struct TCut
    {
        qsizetype Shown, End;
    };
    std::vector<TCut> cuts;
    // Bytes of the first line that go to the tail before the insertion.
    qsizetype joined = 0;
    if (joinTo != 0 && firstEnd > 0 && FTails.count(joinTo) && !FTails[joinTo].StandsFor)
        joined = firstEnd;
    else if (const qsizetype keep = keepOf(0, firstEnd); keep >= 0)
        cuts.push_back({keep, firstEnd});
    if (!oneLine) {
        // Lines between the first and the last: only one of more than
        // ShownBytes + MinTailBytes is cut.
        const qsizetype middleLength = ShownBytes + MinTailBytes;
        for (qsizetype from = firstEnd + 1;;) {
            const qsizetype start = LongRun(text, from, lastStart, middleLength);
            if (start < 0)
                break;
            // There is always a break to find, since the last line starts right after one and
            // `start` lies before it.
            const qsizetype end = NextBreak(text, start);
            // keepOf() cannot return -1 here: LongRun() finds lines from 9216 bytes up, and at
            // exactly 9216 the line keeps 8192 and leaves 1024, the smallest tail allowed.
            cuts.push_back({start + keepOf(start, end), end});
            from = end + 1;
        }
        if (const qsizetype keep = keepOf(lastStart, size); keep >= 0)
            cuts.push_back({lastStart + keep, size});
    }

    // What is shown goes into the stored text: its marker characters are
    // looked at before any marker is made for this text.
    bool collides = false;
    // Only the parts outside the cuts are looked at, as tails do not enter the stored text.
    // Putting their characters in FForeign now keeps NewMarker() from choosing one that this very
    // text shows.
    auto look = [&](QByteArrayView shown) {
        ForEachMarkerCharacter(shown, [&](qsizetype, char32_t c) {
            if (FTails.count(c))
                collides = true;
            else
                FForeign.insert(c);
        });
    };
    {
        qsizetype from = joined;
        for (const TCut &cut : cuts) {
            look(text.sliced(from, cut.Shown - from));
            from = cut.End;
        }
        look(text.sliced(from));
    }
    // The text goes in unchanged, and its marker characters are already in FForeign.
    if (cuts.empty() && joined == 0 && !collides)
        return false;

    shortened.clear();
    shortened.reserve(std::min<qsizetype>(size, 64 << 10));
    if (joined > 0)
        AddToTail(joinTo, text.first(joined));
    qsizetype copied = joined;
    for (const TCut &cut : cuts) {
        const char32_t marker = NewMarker();
        // The part meant for the tail was not looked at above; AppendAdmitted() does it now that
        // it will be shown.
        if (marker == 0) {
            // No marker character left: the line goes in whole.
            AppendAdmitted(shortened, text.sliced(copied, cut.End - copied));
            copied = cut.End;
            continue;
        }
        AppendAdmitted(shortened, text.sliced(copied, cut.Shown - copied));
        shortened.append(Encode(marker));
        AddToTail(marker, text.sliced(cut.Shown, cut.End - cut.Shown));
        copied = cut.End;
    }
    AppendAdmitted(shortened, text.sliced(copied));
    return true;
}

// Copies in stretches: `copied` moves only when a character is replaced, so all others go over
// unchanged with the text around them.
void TLongLines::AppendAdmitted(QByteArray &to, QByteArrayView text)
{
    qsizetype copied = 0;
    ForEachMarkerCharacter(text, [&](qsizetype at, char32_t c) {
        if (!FTails.count(c)) {
            FForeign.insert(c);
            return;
        }
        const char32_t standIn = StandIn(c);
        // The character stays in the output as it is, and FUnadmitted tells the caller that the
        // text cannot be used yet. With several such characters the last one is reported.
        if (standIn == 0) {
            FUnadmitted = c;
            return;
        }
        to.append(text.sliced(copied, at - copied));
        to.append(Encode(standIn));
        copied = at + 4;
    });
    to.append(text.sliced(copied));
}

char32_t TLongLines::StandIn(char32_t foreign)
{
    if (const auto found = FStandIns.find(foreign); found != FStandIns.end())
        return found->second;
    const char32_t standIn = NewMarker();
    if (standIn == 0)
        return 0;
    TTail &tail = FTails[standIn];
    tail.Bytes = Encode(foreign);
    tail.Characters = 1;
    tail.StandsFor = foreign;
    FStandIns.emplace(foreign, standIn);
    FTouched.push_back(standIn);
    return standIn;
}

// Only asks: characters not in use are not recorded, so text that then goes in has to be passed to
// NoteInserted().
bool TLongLines::Admits(QByteArrayView text) const
{
    if (FTails.empty())
        return true;
    bool admits = true;
    ForEachMarkerCharacter(text, [&](qsizetype, char32_t c) { admits = admits && !FTails.count(c); });
    return admits;
}

void TLongLines::NoteInserted(QByteArrayView text)
{
    ForEachMarkerCharacter(text, [&](qsizetype, char32_t c) {
        if (!FTails.count(c))
            FForeign.insert(c);
    });
}

// Goes on from where the last search ended, so a dropped marker is not taken again until the cycle
// comes round to it. One full cycle without a find sets FExhausted, which spares later calls the
// search.
char32_t TLongLines::NewMarker()
{
    if (FExhausted)
        return 0;
    for (char32_t tries = 0; tries < MarkerCharacters; ++tries) {
        const char32_t c = FNext;
        FNext = NextMarkerCharacter(FNext);
        if (!FTails.count(c) && !FForeign.count(c)) {
            // The empty tail reserves the character at once, so the next call cannot return it
            // again.
            FTails.emplace(c, TTail{});
            return c;
        }
    }
    FExhausted = true;
    return 0;
}

void TLongLines::AddToTail(char32_t marker, QByteArrayView bytes)
{
    TTail &tail = FTails[marker];
    tail.Bytes.append(bytes);
    tail.Characters += CountCharacters(bytes);
    // Each marker is listed once, though a tail may grow more than once in a call.
    if (std::find(FTouched.begin(), FTouched.end(), marker) == FTouched.end())
        FTouched.push_back(marker);
}

// Tails are inserted without being searched themselves: a marker character inside one is plain
// text. The first pass finds the final size, so 8196 stored bytes with one tail of 5000 give 8196
// - 4 + 5000 = 13192.
QByteArray TLongLines::Expand(QByteArrayView stored) const
{
    if (FTails.empty())
        return stored.toByteArray();
    qsizetype size = stored.size();
    ForEachMarkerCharacter(stored, [&](qsizetype, char32_t c) {
        if (const auto tail = FTails.find(c); tail != FTails.end())
            size += tail->second.Bytes.size() - 4;
    });
    QByteArray text;
    text.reserve(size);
    qsizetype copied = 0;
    ForEachMarkerCharacter(stored, [&](qsizetype at, char32_t c) {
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
    ForEachMarkerCharacter(stored, [&](qsizetype, char32_t c) { holds = holds || FTails.count(c); });
    return holds;
}

char32_t TLongLines::MarkerAtEnd(QByteArrayView stored) const
{
    if (FTails.empty() || stored.size() < 4)
        return 0;
    char32_t marker = 0;
    ForEachMarkerCharacter(stored.last(4), [&](qsizetype, char32_t c) { marker = c; });
    const auto tail = FTails.find(marker);
    return tail != FTails.end() && !tail->second.StandsFor ? marker : 0;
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

char32_t TLongLines::StandsFor(char32_t marker) const
{
    const auto tail = FTails.find(marker);
    return tail == FTails.end() ? 0 : tail->second.StandsFor;
}

QByteArray TLongLines::GiveUp(char32_t marker)
{
    const auto tail = FTails.find(marker);
    // An unknown marker gives back its own bytes, so replacing it in the text changes nothing.
    if (tail == FTails.end())
        return Encode(marker);
    QByteArray bytes = std::move(tail->second.Bytes);
    // Otherwise StandIn() would go on returning a marker that has no tail.
    if (tail->second.StandsFor)
        FStandIns.erase(tail->second.StandsFor);
    FTails.erase(tail);
    // The character passes from FTails to FForeign and stays taken, so no marker becomes free and
    // FExhausted need not be reset.
    FForeign.insert(marker);
    NoteInserted(bytes);
    return bytes;
}

// Call it only when the undo history holds no marker characters: FForeign is rebuilt from `stored`
// alone, and a character known only to the history would be free to become a marker.
std::vector<char32_t> TLongLines::KeepOnlyIn(QByteArrayView stored)
{
    // The text is all that can hold marker characters now: those it holds
    // as themselves are the only ones not to take as markers.
    std::unordered_set<char32_t> held;
    ForEachMarkerCharacter(stored, [&](qsizetype, char32_t c) { held.insert(c); });
    std::vector<char32_t> dropped;
    for (auto i = FTails.begin(); i != FTails.end();) {
        if (held.count(i->first)) {
            // What has a tail is a marker, not text; after the loop `held` is left with the
            // characters that stand for themselves.
            held.erase(i->first);
            ++i;
        } else {
            dropped.push_back(i->first);
            if (i->second.StandsFor)
                FStandIns.erase(i->second.StandsFor);
            i = FTails.erase(i);
        }
    }
    FForeign = std::move(held);
    // Dropped tails and forgotten characters may have freed markers, so NewMarker() has to search
    // again.
    FExhausted = false;
    return dropped;
}
