#pragma once
// Pattern texts of the Delete Emails filter: lower-casing of A to Z and the
// splitting of a typed text into fragments.

#include "common/uDataType.h"

namespace PatternText {

// "A" to "Z" become "a" to "z"; every other character stays as it is.
QString LowerAscii(const QString &text);

// Splits a typed pattern text into its fragments, in order, empty ones
// included. Fragments are separated by ";" and by characters 1 to 32; a
// fragment that starts with a double quote runs to the next lone double
// quote, with "" standing for one quote. An unclosed quoted fragment keeps
// the rest of the text.
TStringList Split(const QString &text);

// The fragments a filter run uses: the lower-cased text split, with empty
// fragments dropped (an empty fragment would match no line, or every line).
TStringList Fragments(const QString &text);

// Whether a non-empty fragment stands in the (already lower-cased) line.
inline bool Occurs(const QString &fragment, const QString &lowerLine)
{
    return !fragment.isEmpty() && !lowerLine.isEmpty() && lowerLine.contains(fragment);
}

}  // namespace PatternText
