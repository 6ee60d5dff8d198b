#pragma once
// Types shared by the units: the string list, case folding with its hash,
// and the hashed string list.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string_view>
#include <utility>
#include <vector>

// An ordered list of texts: add, get by index, count, replace-all, clear.
using TStringList = QStringList;

// Folds one UTF-16 code unit by the simple one-to-one upper-casing.
char16_t FoldChar(char16_t c);
// The same for an ASCII byte, as the code unit it stands for.
inline char16_t FoldAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : char16_t(c);
}
// The folded form of a text: every code unit upper-cased on its own.
QString FoldText(const QString &text);
// A hash of a text's folded form (FNV-1a over the folded code units), made
// without a folded copy: texts equal when folded hash alike.
quint64 FoldedHash(QStringView text);
// The same for a text of ASCII given as bytes: a UTF-8 line of ASCII hashes
// as its text does.
quint64 FoldedHashAscii(std::string_view text);

// A string list that also answers one query: the greatest index of a line
// equal to a given text when both are folded. The lookup index is built at
// the first query over all lines and kept; the list must not change after.
//
// This is the hashed string list by which the program's design describes a
// filter worker's copy of the list. The workers read a compact UTF-8 copy
// instead (filters/uListText.h, with filters/uFoldedLineSet.h for equal
// lines); this list stays as the plain reference that the worker tests
// compare them with.
class THashedStringList
{
public:
    void Add(const QString &text);
    const QString &Strings(int index) const { return FItems[index]; }
    int Count() const { return int(FItems.size()); }
    // Greatest index i with FoldText(Strings(i)) == FoldText(text), or -1.
    int LastIndexOfFolded(const QString &text) const;
    // The same for the text of line `index`, reusing the hash taken when the index was built.
    int LastIndexOfFoldedLine(int index) const;

private:
    void BuildIndex() const;

    TStringList FItems;
    // The lookup index: (folded hash, line index) sorted, and for every line
    // the greatest index of a line equal to it.
    mutable std::vector<std::pair<quint64, int>> FSorted;
    mutable std::vector<int> FLastEqual;
    mutable bool FIndexBuilt = false;
};
