#pragma once
// Very long text lines in a text area: a line of many megabytes (a list
// pasted or exported on one line, a minified file) takes an editor seconds to
// lay out, so the area shows only a line's start and keeps the rest aside.
//
// What is set aside is a tail: the bytes of a line from some point on, in
// order, without a line break. In the area's text a marker stands for it: one
// character from the private-use plane 16 (U+100000 to U+10FFFD), which the
// area draws as a label. The text with every marker replaced by its tail,
// Expand(), is the text itself, byte for byte; everything that reads the text
// (the filters, saving, copying) reads it expanded.
//
// Because a marker is one character, the user's editing moves or removes a
// tail whole, and undo brings a removed marker back; tails are dropped only
// when neither the text nor the undo history can hold their markers.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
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

    // Text to insert instead of `text`, which goes between `before` and
    // `after` bytes of the text line it lands in: each of its lines that would
    // make a line longer than ShownBytes keeps its start and gets a marker for
    // the rest. `joinTo` is the marker that ends the text before the
    // insertion, when what follows it on that line may simply be added to its
    // tail (within changes that cannot be undone), else 0. `document` gives
    // the whole stored text, which is read once before the first marker is
    // made, so that markers differ from any such character in it. Returns
    // false when `text` goes in as it is.
    bool Shorten(QByteArrayView text, qsizetype before, qsizetype after, char32_t joinTo,
                 const std::function<QByteArrayView()> &document, QByteArray &shortened);
    // Markers made or grown by the last Shorten.
    const std::vector<char32_t> &Touched() const { return FTouched; }

    // Inserted text that may hold such characters: noted once markers are in
    // use, so that new markers differ from them too.
    void NoteInserted(QByteArrayView text);

    // `stored` with each marker replaced by its tail.
    QByteArray Expand(QByteArrayView stored) const;
    // Whether `stored` holds a marker of a tail.
    bool HoldsMarker(QByteArrayView stored) const;
    // The marker `stored` ends with, or 0.
    char32_t MarkerAtEnd(QByteArrayView stored) const;
    // Characters (code points) and bytes of a marker's tail.
    qint64 TailCharacters(char32_t marker) const;
    qint64 TailBytes(char32_t marker) const;

    // Drops the tails whose markers `stored` does not hold; returns their
    // markers.
    std::vector<char32_t> KeepOnlyIn(QByteArrayView stored);

    // The UTF-8 form of a marker.
    static QByteArray Encode(char32_t marker);

private:
    struct TTail
    {
        QByteArray Bytes;
        qint64 Characters = 0;
    };

    char32_t NewMarker(const std::function<QByteArrayView()> &document, QByteArrayView text);
    void AddToTail(char32_t marker, QByteArrayView bytes);
    // Plane-16 characters in `text`, each passed to `visit` with its position.
    template <class TVisit>
    static void ForEachPlane16(QByteArrayView text, TVisit visit);

    std::unordered_map<char32_t, TTail> FTails;
    // Whether the text was read for plane-16 characters of its own (before
    // the first marker); from then on, until no tail is left, the ones met
    // in the text and in what is inserted.
    bool FTextRead = false;
    std::unordered_set<char32_t> FForeign;
    char32_t FNext = 0x100000;
    std::vector<char32_t> FTouched;
};
