#pragma once
// Extract Emails: the addresses one line holds, in their order, each as the
// line writes it (letters' case kept). Every address found passes the
// address rule (AddressParser); a line without an address yields nothing.
//
// A line that is an address as it stands is found as itself. Otherwise,
// two readings:
// - A header line ("To: ...", "Cc: ...": the name of a field that holds
//   addresses, a colon and a blank) is read as an RFC 5322 address list the way Python's
//   email.utils.getaddresses reads a field (display names, comments, groups,
//   quoted strings, encoded words in names), strict as it is by default.
//   A list that the strict reading refuses (a count of addresses that does
//   not match its commas, as ",," or a comma last make it; unbalanced
//   parentheses) loses none of its addresses: it is read again as
//   getaddresses(..., strict=False) reads it, empty members skipped, and
//   the members that reading cannot take as addresses ("Jane Doe
//   jane@example.com") are scanned as they stand. A header line whose
//   reading finds no address is scanned as any other line.
// - Any other line is scanned around each "@": the longest run of
//   local-part characters before it and of domain characters after it, less
//   what only wraps or ends the address (quotes, brackets, "<>", "mailto:",
//   a following ",;." or "?subject=..."). A line with "<" is first read as
//   an address list, and scanned when that reading refuses it or finds
//   nothing.
// Both run in time linear in the line's length; a line without "@" costs
// one search for it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace AddressExtract {

// One address found. Offset and Length give the bytes of the line it was
// read from; Decoded is empty when those bytes are the address itself, and
// holds the address otherwise (an address list may write an address with
// comments or blanks inside, or quote characters without need, as in
// "john . doe @ example.com").
struct TFound
{
    std::size_t Offset = 0;
    std::size_t Length = 0;
    std::string Decoded;

    std::string_view In(std::string_view line) const
    {
        return Decoded.empty() ? line.substr(Offset, Length) : std::string_view(Decoded);
    }
};

// The addresses of one line of UTF-8 bytes; found is cleared first, so that
// a caller can keep one vector for every line.
void Find(std::string_view line, std::vector<TFound> &found);

inline std::vector<TFound> Find(std::string_view line)
{
    std::vector<TFound> found;
    Find(line, found);
    return found;
}

// Whether the line starts with the name of a header field that holds
// addresses (From, To, Cc, Bcc, Reply-To, ...; any case), a colon and a
// blank, or ends after the colon.
bool IsHeaderLine(std::string_view line);

}  // namespace AddressExtract
