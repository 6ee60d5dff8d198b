#pragma once
// The lines of a list text seen so far, told apart by their folded form (the
// duplicate filter's rule: every UTF-16 code unit upper-cased on its own,
// FoldText). A line is added as it is walked; adding a line equal to one
// already in fails. One open-addressing table of 8-byte slots, sized once for
// the list's lines: no string per line, no sorting.

#include <QtGlobal>

#include <memory>
#include <string>
#include <string_view>

class TListText;

// The folded form of a UTF-8 line, as UTF-8: A to Z for ASCII lines, the
// UTF-16 rule for the others.
void FoldedKey(std::string_view line, std::string &key);

class TFoldedLineSet
{
public:
    // For the lines of `list`; the list must outlive the set.
    explicit TFoldedLineSet(const TListText &list);

    // Adds the line at `offset` of the list's text; false when a line equal
    // to it when folded is in already.
    bool Insert(std::string_view line, qsizetype offset);
    // Tells that `line` is to be added soon: the part of the table it will be
    // looked up in is fetched meanwhile. Only a hint, for ASCII lines.
    void Prefetch(std::string_view line);

private:
    static quint64 Hash(std::string_view key);

    struct TFree
    {
        void operator()(quint64 *table) const;
    };

    const TListText &FList;
    // 0 free, else tag << OffsetBits | (offset + 1)
    std::unique_ptr<quint64[], TFree> FSlots;
    quint64 FMask = 0;
    std::string FKey, FOtherKey;
};
