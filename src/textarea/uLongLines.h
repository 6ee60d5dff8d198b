#pragma once
// Very long text lines in a text area: a line of many megabytes (a list
// pasted or exported on one line, a minified file) takes an editor seconds to
// lay out, so the area shows only a line's start and keeps the rest aside.
//
// What is set aside is a tail: the bytes of a line from some point on, in
// order, without a line break. In the area's text a marker stands for it: one
// character the area draws as a label. The text with every marker replaced by
// its tail, Expand(), is the text itself, byte for byte; everything that reads
// the text (the filters, saving, copying) reads it expanded.
//
// Markers are taken from the marker characters: the unassigned planes 4 to 13
// and the private-use planes 15 and 16 (without the noncharacters), in the
// order 16, 15, 4 ... 13. A text can hold such characters too, so every one
// that comes in is looked at before it goes into the stored text:
// - one that no tail uses as its marker goes in as it is, and is not taken as
//   a marker while the text or the undo history may hold it;
// - one that a tail uses as its marker goes in as a stand-in: a marker of its
//   own whose tail is that one character (drawn as the character itself).
// So in the stored text every character that is the marker of a tail stands
// for that tail, whichever text came in and in which order. The other
// characters need no marker characters, so a text full of them still leaves
// markers for its long lines (it would take about 3.1 MB of distinct marker
// characters to use them all up; then a long line is no longer cut, and a
// character that is a marker in use and finds no stand-in keeps its text out
// until that tail is given up, its line shown whole).
//
// Because a marker is one character, the user's editing moves or removes a
// tail whole, and undo brings a removed marker back; tails are dropped only
// when neither the text nor the undo history can hold their markers.

#include <QByteArray>
#include <QByteArrayView>

#include <unordered_map>
#include <unordered_set>
#include <vector>

class TLongLines
{
public:
    // A line longer than this shows about this many bytes.
    static constexpr qsizetype ShownBytes = 8192;
    // Inserted text of a long line is set aside only when it is at least this
    // long, so that typing into a long line shows what is typed.
    static constexpr qsizetype MinTailBytes = 1024;

    bool IsEmpty() const { return FTails.empty(); }

    // Text to insert instead of `text`, which comes from outside (read,
    // pasted, typed), is well-formed UTF-8 (as the area's text always is, so
    // that no character is made of the bytes of two insertions) and goes
    // between two characters, `before` and `after` bytes of the text line it
    // lands in: each of its lines that would make a line longer than
    // ShownBytes keeps its start and gets a marker for the rest, and a marker
    // character of the text that is in use as a marker gets a stand-in.
    // `joinTo` is the marker that ends the text before the insertion, when
    // what follows it on that line may simply be added to its tail (within
    // changes that cannot be undone), else 0. Returns false when `text` goes
    // in as it is.
    bool Shorten(QByteArrayView text, qsizetype before, qsizetype after, char32_t joinTo, QByteArray &shortened);
    // Markers made or grown by the last Shorten.
    const std::vector<char32_t> &Touched() const { return FTouched; }
    // A marker in use that a character of the last Shorten's text is, where
    // no stand-in could be made for it (every marker character is in use);
    // 0 when none. The text cannot go in then, until that tail is given up.
    char32_t Unadmitted() const { return FUnadmitted; }
    // Drops the tail of `marker` and returns its bytes, to go into the text
    // in the marker's place (in a change that cannot be undone): the
    // character is the text's own from then on.
    QByteArray GiveUp(char32_t marker);
    // Whether `text` from outside may go in as it is (it holds no marker in
    // use); when not, it goes through Shorten.
    bool Admits(QByteArrayView text) const;

    // Stored text inserted without Shorten (typed, or brought back by undo):
    // its marker characters that no tail uses are not taken as markers.
    void NoteInserted(QByteArrayView text);

    // `stored` with each marker replaced by its tail.
    QByteArray Expand(QByteArrayView stored) const;
    // Whether `stored` holds a marker of a tail.
    bool HoldsMarker(QByteArrayView stored) const;
    // The marker of a line's tail that `stored` ends with, or 0.
    char32_t MarkerAtEnd(QByteArrayView stored) const;
    // Characters (code points) and bytes of a marker's tail.
    qint64 TailCharacters(char32_t marker) const;
    qint64 TailBytes(char32_t marker) const;
    // Whether a marker stands in for one character of the text rather than
    // for the rest of a line.
    bool IsStandIn(char32_t marker) const { return StandsFor(marker) != 0; }
    // The character a stand-in stands for, else 0.
    char32_t StandsFor(char32_t marker) const;

    // Drops the tails whose markers `stored`, the whole text, does not hold
    // (where nothing else can hold them); returns their markers.
    std::vector<char32_t> KeepOnlyIn(QByteArrayView stored);

    // Whether `c` is a marker character.
    static bool IsMarkerCharacter(char32_t c);
    // The UTF-8 form of a marker.
    static QByteArray Encode(char32_t marker);

private:
    struct TTail
    {
        QByteArray Bytes;
        qint64 Characters = 0;
        // The character a stand-in stands for, else 0.
        char32_t StandsFor = 0;
    };

    char32_t NewMarker();
    char32_t StandIn(char32_t foreign);
    void AddToTail(char32_t marker, QByteArrayView bytes);
    // Appends text from outside, each marker in use replaced by its stand-in.
    void AppendAdmitted(QByteArray &to, QByteArrayView text);
    // Marker characters in `text`, each passed to `visit` with its position.
    template <class TVisit>
    static void ForEachMarkerCharacter(QByteArrayView text, TVisit visit);

    std::unordered_map<char32_t, TTail> FTails;
    // Marker characters the text or the undo history may hold as themselves.
    std::unordered_set<char32_t> FForeign;
    // The stand-in of each marker character that has one.
    std::unordered_map<char32_t, char32_t> FStandIns;
    char32_t FNext = 0x100000;
    // Every marker character was tried since a tail or a character was last
    // given up.
    bool FExhausted = false;
    std::vector<char32_t> FTouched;
    char32_t FUnadmitted = 0;
};
