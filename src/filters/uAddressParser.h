#pragma once
// The address rule of the Internet standard: whether one line, taken as it
// stands, is an address (addr-spec) and, if not, why.
//
// - Local part (RFC 5321 §4.1.2, RFC 5322 §3.4.1): a dot-atom (atext and
//   inner single dots) or a quoted string (printable ASCII and spaces, a
//   backslash quoting the next character, which is printable ASCII or a
//   space); RFC 6531 adds every non-ASCII character to atext and to the
//   quoted text, save invisible ones (spaces, controls, format characters,
//   private use, unassigned) and a combining mark at the start, but not to
//   what a backslash may quote (RFC 6532 allows that in message headers
//   only, not in an address).
// - Domain (RFC 5321 §4.1.2, RFC 1035/1123): at least two labels of letters,
//   digits and inner hyphens, 1 to 63 octets each, the last one not all
//   digits; a domain with non-ASCII letters, or with an "xn--" label, is
//   checked and converted by IDNA 2008 with the UTS #46 mapping (libidn2),
//   which also refuses "--" in a label's third and fourth place. Or an
//   address literal (RFC 5321 §4.1.3): "[192.0.2.1]" or "[IPv6:...]".
// - Lengths (RFC 5321 §4.5.3.1, RFC 3696 errata 1690): local part 64
//   octets, domain 255, whole address 254 (also with the domain in its
//   ASCII form when the local part is ASCII).
//
// Nothing is trimmed: a blank around the address (an ASCII one or a Unicode
// space; a byte order mark before it) makes the line no address. A control
// character (C0, DEL, C1) anywhere makes it no address either, NUL included:
// no part of the line is read as a C string.
// Every check is linear in the line's length; an ASCII line is checked
// without allocating anything. An international domain is converted label
// by label: labels of ASCII and of the plain letters of the common scripts
// here, the others by libidn2; each thread keeps the verdicts on the
// domains and labels it has seen (DataConst::AddressCacheEntries slots of
// each), so that a list asks the library about a label once.

#include "common/uDataConst.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace AddressParser {

// Why a line is not an address; None for an address. The first fault found
// from the left decides, after the checks of the whole line (empty, blanks
// around, invalid UTF-8).
enum class TReason : uint8_t {
    None,
    EmptyLine,
    BlankAround,
    InvalidUtf8,
    NoAt,
    MoreThanOneAt,
    UnbalancedQuotes,
    EmptyLocalPart,
    BadLocalCharacter,
    BadQuotedCharacter,
    BadLocalDot,
    LocalPartTooLong,
    EmptyDomain,
    BadDomainCharacter,
    BadDomainLabel,
    BadInternationalDomain,
    NoTopLevelDomain,
    NumericTopLevelDomain,
    DomainTooLong,
    BadAddressLiteral,
    AddressTooLong,
};
inline constexpr int ReasonCount = int(TReason::AddressTooLong) + 1;

inline constexpr std::size_t MaxLocalPart = DataConst::AddressMaxLocalPart;
inline constexpr std::size_t MaxDomain = DataConst::AddressMaxDomain;
inline constexpr std::size_t MaxAddress = DataConst::AddressMaxLength;
inline constexpr std::size_t MaxLabel = DataConst::AddressMaxLabel;

// The verdict on one line of UTF-8 bytes.
TReason Check(std::string_view utf8);

inline bool IsAddress(std::string_view utf8)
{
    return Check(utf8) == TReason::None;
}

// The reason as the program shows it (DataConst); empty for None.
QString ReasonText(TReason reason);

// The UTF-8 bytes of a line of the list, written into buffer, which a
// caller keeps from line to line so that no line allocates. A lone
// surrogate (text pasted from a broken source) is written as its three
// bytes, which are not UTF-8: Check answers InvalidUtf8 for it.
std::string_view Utf8Of(QStringView text, std::string &buffer);

// The domain of a line that is an address (Check gives None), as it is
// asked of the DNS: its ASCII form (A-labels by IDNA 2008), in lower case,
// into `out`. False for an address literal, which names no domain, and for a
// line that is no address.
bool AsciiDomain(std::string_view address, std::string &out);

// Characters that may stand in a dot-atom local part besides non-ASCII
// ones: letters, digits and !#$%&'*+-/=?^_`{|}~ (RFC 5322 atext).
bool IsAtext(unsigned char c);

// The ASCII form of a domain of valid UTF-8 (IDNA 2008 with the UTS #46
// mapping, as the rule converts it), or why it has none; the ASCII name is
// not checked further. For the comparison with the IDNA library in tests.
TReason DomainToAscii(std::string_view domain, std::string &ascii);

// Characters of a domain name in its ASCII form besides the dot.
inline bool IsLdh(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace AddressParser
