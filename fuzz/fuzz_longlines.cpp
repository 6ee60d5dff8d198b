// Fuzz target: a text area's long lines (TLongLines) under a run of edits read
// from the input: text from outside inserted anywhere (with or without joining
// the tail before it), stored ranges deleted and put back as undo does, and
// the tails left unused dropped. After every step the stored text expands to
// exactly the text meant, whichever marker characters the inserted text held.

#include "fuzz_support.h"

#include "textarea/uLongLines.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace {

bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

// A position of `stored` that is not inside a character.
qsizetype Boundary(const QByteArray &stored, qsizetype at)
{
    at = std::clamp<qsizetype>(at, 0, stored.size());
    while (at > 0 && at < stored.size() && (quint8(stored[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Text from outside, from a record of the input: its bytes as they are (as
// well-formed UTF-8), except for three shorthands that reach large texts from small inputs:
// 01 n c: the byte c repeated 128 n times (a long line);
// 02 p: every character of plane p (4 to 16, without its noncharacters);
// 03 p: the same, each on a line of its own.
// (At most three planes an input: every plane in use is the unit test's, a
// case too large for the fuzzer's time limit.)
QByteArray OutsideText(QByteArrayView record, int &planes)
{
    QByteArray text;
    for (qsizetype i = 0; i < record.size(); ++i) {
        if (record[i] == '\x01' && i + 2 < record.size()) {
            text += QByteArray(128 * qsizetype(quint8(record[i + 1])), record[i + 2]);
            i += 2;
        } else if ((record[i] == '\x02' || record[i] == '\x03') && i + 1 < record.size()
                   && quint8(record[i + 1]) >= 4 && quint8(record[i + 1]) <= 16 && planes < 3) {
            ++planes;
            const char32_t plane = char32_t(quint8(record[i + 1])) << 16;
            for (char32_t c = plane; c < plane + 0xFFFE; ++c) {
                text += TLongLines::Encode(c);
                if (record[i] == '\x03')
                    text += '\n';
            }
            i += 1;
        } else {
            text += record[i];
        }
    }
    // What comes into a text area is well-formed UTF-8 (files are decoded,
    // cells and pastes are text): bytes that are not go in as U+FFFD.
    return QString::fromUtf8(text).toUtf8();
}

// Two bytes of a record as a number.
qsizetype Number(QByteArrayView record, qsizetype at)
{
    return at + 1 < record.size() ? qsizetype(quint8(record[at])) << 8 | quint8(record[at + 1]) : 0;
}

struct TDocument
{
    TLongLines Lines;
    QByteArray Stored, Meant;
    // Stored ranges deleted since the tails were last dropped, for undo.
    std::vector<QByteArray> Deleted;

    void Insert(qsizetype at, const QByteArray &text, bool mayJoin)
    {
        qsizetype lineStart = at, lineEnd = at;
        while (lineStart > 0 && !IsBreak(Stored[lineStart - 1]))
            --lineStart;
        while (lineEnd < Stored.size() && !IsBreak(Stored[lineEnd]))
            ++lineEnd;
        const char32_t joinTo =
            mayJoin && at >= 4 ? Lines.MarkerAtEnd(QByteArrayView(Stored).sliced(at - 4, 4)) : 0;
        const qsizetype meantAt = Lines.Expand(QByteArrayView(Stored).first(at)).size();
        QByteArray shortened;
        const bool changed = Lines.Shorten(text, at - lineStart, lineEnd - at, joinTo, shortened);
        if (const char32_t refused = Lines.Unadmitted()) {
            // Every marker character in use: as a program change does, that
            // tail goes back into its line (a stand-in's character after the
            // marker it would be taken for), then the text goes in.
            GiveUp(refused, at);
            Insert(at, text, mayJoin);
            return;
        }
        Stored.insert(at, changed ? shortened : text);
        Meant.insert(meantAt, text);
    }

    void GiveUp(char32_t marker, qsizetype &at)
    {
        if (const char32_t standsFor = Lines.StandsFor(marker); standsFor && Lines.TailBytes(standsFor) > 0)
            GiveUp(standsFor, at);
        const qsizetype found = Stored.indexOf(TLongLines::Encode(marker));
        const QByteArray tail = Lines.GiveUp(marker);
        // Undo no longer holds it.
        Deleted.clear();
        if (found < 0)
            return;
        Stored.replace(found, 4, tail);
        if (found < at)
            at += tail.size() - 4;
    }

    void Delete(qsizetype from, qsizetype to)
    {
        const QByteArray range = Stored.mid(from, to - from);
        const qsizetype meantAt = Lines.Expand(QByteArrayView(Stored).first(from)).size();
        Meant.remove(meantAt, Lines.Expand(range).size());
        Stored.remove(from, to - from);
        Deleted.push_back(range);
    }

    // Undo puts a deleted stored range back as it was.
    void PutBack(qsizetype at)
    {
        const QByteArray range = Deleted.back();
        Deleted.pop_back();
        const qsizetype meantAt = Lines.Expand(QByteArrayView(Stored).first(at)).size();
        Lines.NoteInserted(range);
        Stored.insert(at, range);
        Meant.insert(meantAt, Lines.Expand(range));
    }
};

} // namespace

// The input is records separated by 00 bytes, each an edit named by its
// first byte:
//   i TEXT    TEXT from outside inserted at the end, as its own change
//   j TEXT    the same, joining the tail before it (a change that cannot be undone)
//   p NN TEXT TEXT inserted at stored position NN (modulo the length)
//   d NN L    L stored bytes deleted at NN
//   u NN      the last deleted range put back at NN, as undo does
//   k         the undo history emptied: unused tails dropped
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    TDocument document;
    int steps = 0, planes = 0;
    for (qsizetype from = 0; from < input.size() && steps < 64; ++steps) {
        qsizetype end = input.indexOf('\0', from);
        if (end < 0)
            end = input.size();
        const QByteArrayView record = input.sliced(from, end - from);
        from = end + 1;
        if (record.isEmpty())
            continue;
        const auto position = [&](qsizetype at) {
            return Boundary(document.Stored, Number(record, at) % (document.Stored.size() + 1));
        };
        switch (record[0]) {
        case 'i':
        case 'j':
            document.Insert(document.Stored.size(), OutsideText(record.sliced(1), planes), record[0] == 'j');
            break;
        case 'p':
            document.Insert(position(1), OutsideText(record.sliced(std::min<qsizetype>(3, record.size())), planes), false);
            break;
        case 'd': {
            const qsizetype at = position(1);
            qsizetype to = std::min(document.Stored.size(), at + (record.size() > 3 ? quint8(record[3]) : 1));
            while (to < document.Stored.size() && (quint8(document.Stored[to]) & 0xC0) == 0x80)
                ++to;
            document.Delete(at, to);
            break;
        }
        case 'u':
            if (!document.Deleted.empty())
                document.PutBack(position(1));
            break;
        case 'k':
            document.Deleted.clear();
            document.Lines.KeepOnlyIn(document.Stored);
            break;
        default:
            break;
        }
        FUZZ_CHECK(document.Lines.Expand(document.Stored) == document.Meant);
    }
    // Each stored line reads back as its own line of the text.
    const QList<QByteArray> stored = document.Stored.split('\n'), meant = document.Meant.split('\n');
    FUZZ_CHECK(stored.size() == meant.size());
    for (qsizetype i = 0; i < stored.size(); ++i)
        FUZZ_CHECK(document.Lines.Expand(stored[i]) == meant[i]);
    return 0;
}
