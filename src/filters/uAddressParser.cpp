#include "filters/uAddressParser.h"
#include "common/uUtf8.h"

#include <QChar>

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace AddressParser {

namespace {

using R = TReason;

constexpr std::array<bool, 256> MakeAtextTable()
{
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    for (unsigned char c : std::string_view("!#$%&'*+-/=?^_`{|}~"))
        t[c] = true;
    return t;
}
constexpr std::array<bool, 256> Atext = MakeAtextTable();

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsAscii(std::string_view s)
{
    unsigned char any = 0;
    for (unsigned char c : s)
        any |= c;
    return any < 0x80;
}

// One code point of text already known to be valid UTF-8; p moves past it.
char32_t Decode(const unsigned char *&p)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return c;
    }
    if (c < 0xE0) {
        const char32_t cp = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        return cp;
    }
    if (c < 0xF0) {
        const char32_t cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        p += 3;
        return cp;
    }
    const char32_t cp =
        (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    p += 4;
    return cp;
}

// A non-ASCII character that may stand in a local part: not a space, a
// control, a format character, a private-use or unassigned code point, which
// a reader cannot see or tell apart (RFC 6530 §10.1, RFC 5198 §2).
bool IsVisible(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

// A space that is not ASCII (no-break, ideographic, the thin ones). The
// invisible characters UTS #46 ignores in a domain (zero-width space, byte
// order mark, soft hyphen) are no blank there: the name is the same without
// them.
bool IsUnicodeBlank(char32_t cp)
{
    return cp >= 0x80 && QChar::category(cp) == QChar::Separator_Space;
}

char32_t FirstCodePoint(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    return Decode(p);
}

char32_t LastCodePoint(std::string_view s)
{
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data()) + i;
    return Decode(p);
}

bool IsMark(char32_t cp)
{
    const QChar::Category c = QChar::category(cp);
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
}

// A dot-atom local part (RFC 5322 §3.2.3 with RFC 6532's UTF-8), not empty.
R CheckDotAtom(std::string_view local)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(local.data());
    const auto *const end = begin + local.size();
    bool afterDot = true;
    for (const unsigned char *p = begin; p < end;) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (Atext[c]) {
                afterDot = false;
            } else if (c == '.') {
                if (afterDot)
                    return R::BadLocalDot;
                afterDot = true;
            } else if (c == '"') {
                // a quote in the middle of an atom: either a lone one, or a
                // quoted part that does not make up the whole local part
                const auto quotes = std::count(local.begin(), local.end(), '"');
                return quotes % 2 ? R::UnbalancedQuotes : R::BadLocalCharacter;
            } else {
                return R::BadLocalCharacter;
            }
            ++p;
        } else {
            const bool first = p == begin;
            const char32_t cp = Decode(p);
            if (!IsVisible(cp) || (first && IsMark(cp)))
                return R::BadLocalCharacter;
            afterDot = false;
        }
    }
    return afterDot ? R::BadLocalDot : R::None;
}

// A quoted local part, quotes included and known to close at its end
// (RFC 5321 §4.1.2 Quoted-string: qtextSMTP, which RFC 6531 §3.3 extends
// with UTF-8, and quoted-pairSMTP, backslash %d32-126, which it leaves as it
// is).
R CheckQuoted(std::string_view local)
{
    const auto *p = reinterpret_cast<const unsigned char *>(local.data()) + 1;
    const auto *const end = reinterpret_cast<const unsigned char *>(local.data()) + local.size() - 1;
    while (p < end) {
        const unsigned char c = *p;
        if (c == '\\') {
            // the quoted character follows, and the closing quote comes after it
            if (p[1] < 32 || p[1] > 126)
                return R::BadQuotedCharacter;
            p += 2;
        } else if (c < 0x80) {
            if (c < 32 || c == 127)
                return R::BadQuotedCharacter;
            ++p;
        } else if (!IsVisible(Decode(p))) {
            return R::BadQuotedCharacter;
        }
    }
    return R::None;
}

// A control character of valid UTF-8 text: C0, DEL, or C1 (U+0080 to U+009F,
// written C2 80 to C2 9F).
bool HasControl(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *const end = p + s.size();
    for (; p < end; ++p)
        if (*p < 0x20 || *p == 0x7F || (*p == 0xC2 && p + 1 < end && p[1] < 0xA0))
            return true;
    return false;
}

bool AllDigits(std::string_view s)
{
    for (unsigned char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsAceLabel(std::string_view label)
{
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-'
           && label[3] == '-';
}

// A domain name in ASCII (RFC 5321 §4.1.2 Domain, RFC 1123 §2.1, RFC 3696
// §2): labels of letters, digits and inner hyphens, at least two of them,
// the last not all digits. A label with "--" in its third and fourth place
// is reserved for IDNA (RFC 5890 §2.3.1): only an A-label ("xn--") may have
// it, and hasAce tells that one is there.
R CheckDomainName(std::string_view d, bool &hasAce)
{
    std::size_t labels = 0;
    std::string_view last;
    std::size_t start = 0;
    for (;;) {
        std::size_t stop = d.find('.', start);
        if (stop == std::string_view::npos)
            stop = d.size();
        const std::string_view label = d.substr(start, stop - start);
        if (label.empty() || label.size() > MaxLabel || label.front() == '-' || label.back() == '-')
            return R::BadDomainLabel;
        for (unsigned char c : label)
            if (!IsLdh(c))
                return R::BadDomainLabel;
        if (label.size() >= 4 && label[2] == '-' && label[3] == '-') {
            if (!IsAceLabel(label))
                return R::BadDomainLabel;
            hasAce = true;
        }
        ++labels;
        last = label;
        if (stop == d.size())
            break;
        start = stop + 1;
    }
    if (labels < 2)
        return R::NoTopLevelDomain;
    if (AllDigits(last))
        return R::NumericTopLevelDomain;
    if (d.size() > MaxDomain)
        return R::DomainTooLong;
    return R::None;
}

// IDNA 2008 with the UTS #46 mapping (non-transitional, as browsers and
// mail programs look names up) of one label (or of what the mapping makes
// of it), by libidn2. Gives the reason and the ASCII form.
R LibraryToAscii(std::string_view label, std::string &ace)
{
    char input[MaxDomain + 1];
    std::memcpy(input, label.data(), label.size());
    input[label.size()] = 0;
    uint8_t *out = nullptr;
    const int rc =
        idn2_lookup_u8(reinterpret_cast<const uint8_t *>(input), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc == IDN2_MALLOC) {
        idn2_free(out);
        throw std::bad_alloc();
    }
    if (rc == IDN2_OK)
        ace.assign(reinterpret_cast<const char *>(out));
    idn2_free(out);
    switch (rc) {
    case IDN2_OK:
        return R::None;
    case IDN2_TOO_BIG_DOMAIN:
        return R::DomainTooLong;
    case IDN2_TOO_BIG_LABEL:
    case IDN2_PUNYCODE_BIG_OUTPUT:  // a label too long for Punycode's 63 octets
    case IDN2_2HYPHEN:
    case IDN2_HYPHEN_STARTEND:
        return R::BadDomainLabel;
    default:
        return R::BadInternationalDomain;
    }
}

// Letters that IDNA 2008 takes as they are (PVALID, their own UTS #46
// mapping, no contextual or right-to-left rule) and that no normalization
// joins with what stands beside them: the lower-case letters of Latin-1 and
// Latin Extended-A, Greek and Cyrillic, kana, Hangul syllables and the CJK
// ideographs of Unicode 11. A label of these and of ASCII letters, digits and
// hyphens is converted here, as libidn2 converts it (the table test compares
// both on every one of these letters).
bool IsPlainLetter(char32_t c)
{
    if (c >= 0xDF && c <= 0xFF)
        return c != 0xF7;
    if (c >= 0x100 && c <= 0x17E) {
        if (c == 0x138)
            return true;
        if (c == 0x133 || c == 0x140 || c == 0x149 || c == 0x178)
            return false;
        const bool odd = c & 1;
        return (c <= 0x137 || (c >= 0x14A && c <= 0x177)) ? odd : !odd;
    }
    return (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F) || (c >= 0x3041 && c <= 0x3096)
           || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x4E00 && c <= 0x9FEF) || (c >= 0xAC00 && c <= 0xD7A3);
}

// RFC 3492 §6.3: the Punycode of code points, appended to out; false when
// out would pass `most` octets.
bool Punycode(const char32_t *cp, std::size_t n, std::string &out, std::size_t most)
{
    constexpr uint32_t Base = 36, TMin = 1, TMax = 26, Skew = 38, Damp = 700;
    const auto adapt = [](uint32_t delta, uint32_t points, bool first) {
        delta = first ? delta / Damp : delta / 2;
        delta += delta / points;
        uint32_t k = 0;
        while (delta > ((Base - TMin) * TMax) / 2) {
            delta /= Base - TMin;
            k += Base;
        }
        return k + (Base - TMin + 1) * delta / (delta + Skew);
    };
    const auto digit = [](uint32_t d) { return char(d < 26 ? 'a' + d : '0' + d - 26); };
    const std::size_t start = out.size();
    std::size_t basic = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (cp[i] < 0x80) {
            out.push_back(char(cp[i]));
            ++basic;
        }
    if (basic > 0)
        out.push_back('-');
    uint32_t next = 0x80, delta = 0, bias = 72;
    for (std::size_t handled = basic; handled < n;) {
        char32_t m = 0x10FFFF + 1;
        for (std::size_t i = 0; i < n; ++i)
            if (cp[i] >= next && cp[i] < m)
                m = cp[i];
        delta += (m - next) * uint32_t(handled + 1);
        next = m;
        for (std::size_t i = 0; i < n; ++i) {
            if (cp[i] < next) {
                ++delta;
            } else if (cp[i] == next) {
                uint32_t q = delta;
                for (uint32_t k = Base;; k += Base) {
                    const uint32_t t = k <= bias ? TMin : k >= bias + TMax ? TMax : k - bias;
                    if (q < t)
                        break;
                    out.push_back(digit(t + (q - t) % (Base - t)));
                    q = (q - t) / (Base - t);
                }
                out.push_back(digit(q));
                bias = adapt(delta, uint32_t(handled + 1), handled == basic);
                delta = 0;
                ++handled;
                if (out.size() - start > most)
                    return false;
            }
        }
        ++delta;
        ++next;
    }
    return out.size() - start <= most;
}

// A label of ASCII and plain letters (IsPlainLetter) in its ASCII form,
// appended to ace; false when the label holds anything else, or is an
// A-label.
bool PlainToAscii(std::string_view label, std::string &ace, R &reason)
{
    if (IsAceLabel(label))
        return false;  // an A-label is the library's to decode and check
    char32_t cps[MaxDomain];
    std::size_t n = 0;
    bool nonAscii = false, otherAscii = false;
    const auto *p = reinterpret_cast<const unsigned char *>(label.data());
    const auto *const end = p + label.size();
    while (p < end) {
        char32_t c = Decode(p);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        else if (c >= 0x80 && !IsPlainLetter(c))
            return false;
        nonAscii = nonAscii || c >= 0x80;
        otherAscii = otherAscii || (c < 0x80 && !IsLdh(static_cast<unsigned char>(c)));
        cps[n++] = c;
    }
    // ASCII besides letters, digits and hyphens beside non-ASCII letters is
    // the library's to judge
    if (nonAscii && otherAscii)
        return false;
    // what libidn2 refuses in a label of these: hyphens at either end or in
    // the third and fourth place, and a label too long in ASCII
    reason = R::BadDomainLabel;
    if (n > 0 && (cps[0] == '-' || cps[n - 1] == '-' || (n >= 4 && cps[2] == '-' && cps[3] == '-')))
        return true;
    if (!nonAscii) {
        if (n > MaxLabel)
            return true;
        for (std::size_t i = 0; i < n; ++i)
            ace.push_back(char(cps[i]));
        reason = R::None;
        return true;
    }
    ace += "xn--";
    reason = Punycode(cps, n, ace, MaxLabel - 4) ? R::None : R::BadDomainLabel;
    return true;
}

// A cache of verdicts kept by each thread, so that a list that names the
// same domains or labels over and over asks the IDNA library once for each:
// one slot per hash of a name, a newer verdict taking an older one's slot;
// nothing is allocated after the slots themselves, which a thread sets
// aside when it first meets an international domain.
template <class TValue>
class TVerdictCache
{
public:
    const TValue *Find(std::string_view key) const
    {
        if (!FSlots)
            return nullptr;
        const TSlot &slot = (*FSlots)[Index(key)];
        return slot.Size == key.size() + 1 && std::memcmp(slot.Key, key.data(), key.size()) == 0 ? &slot.Value
                                                                                                 : nullptr;
    }
    void Add(std::string_view key, const TValue &value)
    {
        if (key.size() > MaxDomain)
            return;
        if (!FSlots)
            FSlots = std::make_unique<std::array<TSlot, Slots>>();
        TSlot &slot = (*FSlots)[Index(key)];
        slot.Size = uint16_t(key.size() + 1);
        std::memcpy(slot.Key, key.data(), key.size());
        slot.Value = value;
    }
    static constexpr std::size_t Slots = DataConst::AddressCacheEntries;
    static_assert((Slots & (Slots - 1)) == 0, "a power of two");

private:
    struct TSlot
    {
        uint16_t Size = 0;  // the key's length + 1; 0: empty
        char Key[MaxDomain];
        TValue Value;
    };
    static std::size_t Index(std::string_view key) { return std::hash<std::string_view>{}(key) & (Slots - 1); }
    std::unique_ptr<std::array<TSlot, Slots>> FSlots;
};

// What libidn2 made of one label: its ASCII form (which may hold dots: a
// character can map to a dot) or why it has none.
struct TLabelVerdict
{
    R Reason = R::None;
    uint16_t AceSize = 0;
    char Ace[MaxDomain - 1];
};

struct TDomainVerdict
{
    R Reason = R::None;
    std::size_t AceSize = 0;
};

// Where the next label of a domain ends: at ".", or at the ideographic or
// full-width full stops that UTS #46 maps to it (U+3002, U+FF0E, U+FF61);
// sep is the length of the separator found (0 at the end).
std::size_t LabelEnd(std::string_view d, std::size_t from, std::size_t &sep)
{
    for (std::size_t i = from; i < d.size(); ++i) {
        const auto c = static_cast<unsigned char>(d[i]);
        if (c == '.') {
            sep = 1;
            return i;
        }
        if ((c == 0xE3 && d.substr(i, 3) == "\xE3\x80\x82")
            || (c == 0xEF && (d.substr(i, 3) == "\xEF\xBC\x8E" || d.substr(i, 3) == "\xEF\xBD\xA1"))) {
            sep = 3;
            return i;
        }
    }
    sep = 0;
    return d.size();
}

// A domain converted label by label (UTS #46 maps and normalizes each code
// point on its own, and IDNA 2008 checks each label on its own; the first
// label at fault from the left decides), its ASCII form into ace. Labels of
// ASCII and plain letters are converted here; the others by libidn2, once
// per distinct label and thread.
R ConvertLabels(std::string_view d, std::string &ace)
{
    thread_local TVerdictCache<TLabelVerdict> labels;
    ace.clear();
    for (std::size_t start = 0;;) {
        std::size_t sep = 0;
        const std::size_t stop = LabelEnd(d, start, sep);
        const std::string_view label = d.substr(start, stop - start);
        R reason = R::None;
        if (!PlainToAscii(label, ace, reason)) {
            if (const TLabelVerdict *known = labels.Find(label)) {
                reason = known->Reason;
                ace.append(known->Ace, known->AceSize);
            } else {
                thread_local std::string converted;
                reason = LibraryToAscii(label, converted);
                if (reason == R::None && converted.size() >= sizeof(TLabelVerdict::Ace))
                    reason = R::DomainTooLong;
                TLabelVerdict fresh;
                fresh.Reason = reason;
                if (reason == R::None) {
                    fresh.AceSize = uint16_t(converted.size());
                    std::memcpy(fresh.Ace, converted.data(), converted.size());
                    ace += converted;
                }
                labels.Add(label, fresh);
            }
        }
        if (reason != R::None)
            return reason;
        // libidn2's bound: 253 octets, 254 with a final dot
        if (ace.size() > MaxDomain - 2 + (stop == d.size() && label.empty()))
            return R::DomainTooLong;
        if (stop == d.size())
            return R::None;
        ace.push_back('.');
        start = stop + sep;
    }
}

// A domain with non-ASCII characters, or with an "xn--" label: converted,
// then checked as a name in ASCII. The verdict is kept per distinct domain
// and thread.
TDomainVerdict CheckInternational(std::string_view d)
{
    thread_local TVerdictCache<TDomainVerdict> domains;
    if (const TDomainVerdict *known = domains.Find(d))
        return *known;
    thread_local std::string ace;
    TDomainVerdict verdict;
    verdict.Reason = ConvertLabels(d, ace);
    if (verdict.Reason == R::None) {
        bool hasAce = false;
        verdict.Reason = CheckDomainName(ace, hasAce);
        verdict.AceSize = ace.size();
    }
    domains.Add(d, verdict);
    return verdict;
}

// RFC 5321 §4.1.3 IPv4-address-literal: four decimal numbers 0 to 255 of
// one to three digits.
bool IsIPv4(std::string_view s)
{
    int parts = 0;
    std::size_t i = 0;
    for (;;) {
        std::size_t digits = 0;
        int value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            value = value * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (i == s.size())
            return parts == 4;
        if (s[i] != '.' || parts == 4)
            return false;
        ++i;
    }
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// RFC 5321 §4.1.3 IPv6-addr: eight groups of one to four hex digits; "::"
// once, standing for at least two groups, with at most six others; or six
// groups (four with "::") before an IPv4 address.
bool IsIPv6(std::string_view s)
{
    std::size_t i = 0;
    int groups = 0;
    bool compressed = false;
    bool v4 = false;
    if (s.substr(0, 2) == "::") {
        compressed = true;
        i = 2;
    }
    while (i < s.size()) {
        std::size_t stop = i;
        while (stop < s.size() && s[stop] != ':')
            ++stop;
        const std::string_view group = s.substr(i, stop - i);
        if (stop == s.size() && group.find('.') != std::string_view::npos) {
            if (!IsIPv4(group))
                return false;
            v4 = true;
            break;
        }
        if (group.empty() || group.size() > 4)
            return false;
        for (char c : group)
            if (!IsHex(c))
                return false;
        ++groups;
        i = stop;
        if (i == s.size())
            break;
        if (i + 1 < s.size() && s[i + 1] == ':') {
            if (compressed)
                return false;
            compressed = true;
            i += 2;
        } else {
            ++i;
            if (i == s.size())
                return false;
        }
    }
    if (compressed)
        return groups <= (v4 ? 4 : 6);
    return groups == (v4 ? 6 : 8);
}

R CheckAddressLiteral(std::string_view d)
{
    if (d.size() < 3 || d.back() != ']')
        return R::BadAddressLiteral;
    const std::string_view inner = d.substr(1, d.size() - 2);
    if (IsIPv4(inner))
        return R::None;
    // "IPv6:" is the only tag registered for a General-address-literal;
    // ABNF strings are case-blind.
    if (inner.size() > 5 && (inner[0] | 0x20) == 'i' && (inner[1] | 0x20) == 'p' && (inner[2] | 0x20) == 'v'
        && inner[3] == '6' && inner[4] == ':' && IsIPv6(inner.substr(5)))
        return R::None;
    return R::BadAddressLiteral;
}

}  // namespace

bool IsAtext(unsigned char c)
{
    return Atext[c];
}

TReason DomainToAscii(std::string_view domain, std::string &ascii)
{
    if (HasControl(domain))
        return R::BadDomainCharacter;
    if (domain.size() > MaxDomain)
        return R::DomainTooLong;
    return ConvertLabels(domain, ascii);
}

std::string_view Utf8Of(QStringView text, std::string &buffer)
{
    const qsizetype n = text.size();
    buffer.resize(std::size_t(n) * 3);  // at most three bytes per UTF-16 unit
    char *out = buffer.data();
    const char16_t *p = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
            } else {
                *out++ = char(0xE0 | (c >> 12));
            }
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return std::string_view(buffer.data(), std::size_t(out - buffer.data()));
}

TReason Check(std::string_view s)
{
    const std::size_t n = s.size();
    if (n == 0)
        return R::EmptyLine;
    if (IsBlank(s.front()) || IsBlank(s.back()))
        return R::BlankAround;
    const bool ascii = IsAscii(s);
    if (!ascii && !Utf8::IsValid(s))
        return R::InvalidUtf8;
    // a byte order mark before the line is what a paste from a file leaves
    if (!ascii
        && (IsUnicodeBlank(FirstCodePoint(s)) || FirstCodePoint(s) == 0xFEFF || IsUnicodeBlank(LastCodePoint(s))))
        return R::BlankAround;

    // Where the local part ends: at the first "@", or after the closing quote
    // of a quoted local part, which may hold "@" itself.
    std::size_t at;
    if (s.front() == '"') {
        std::size_t i = 1;
        while (i < n && s[i] != '"')
            i += s[i] == '\\' ? 2 : 1;
        const bool hasAt = s.find('@') != std::string_view::npos;
        if (i >= n)
            return hasAt ? R::UnbalancedQuotes : R::NoAt;
        at = i + 1;
        if (at == n || s[at] != '@')
            return s.find('@', at) == std::string_view::npos ? R::NoAt : R::BadLocalCharacter;
    } else {
        at = s.find('@');
        if (at == std::string_view::npos)
            return R::NoAt;
    }
    const std::string_view local = s.substr(0, at);
    const std::string_view domain = s.substr(at + 1);
    if (domain.find('@') != std::string_view::npos)
        return R::MoreThanOneAt;

    if (local.empty())
        return R::EmptyLocalPart;
    const R localReason = local.front() == '"' ? CheckQuoted(local) : CheckDotAtom(local);
    if (localReason != R::None)
        return localReason;
    if (local.size() > MaxLocalPart)
        return R::LocalPartTooLong;

    if (domain.empty())
        return R::EmptyDomain;
    // before any reading of the name: a NUL would also end the text handed
    // to the IDNA library early, and the rest would go unchecked
    if (HasControl(domain))
        return R::BadDomainCharacter;
    std::size_t asciiLength = n;  // the address with its domain in ASCII
    if (domain.front() == '[') {
        const R literal = CheckAddressLiteral(domain);
        if (literal != R::None)
            return literal;
    } else if (ascii || IsAscii(domain)) {
        bool hasAce = false;
        const R name = CheckDomainName(domain, hasAce);
        if (name != R::None)
            return name;
        // libidn2 decides the A-labels: valid Punycode of a valid U-label
        if (hasAce) {
            const R idna = CheckInternational(domain).Reason;
            if (idna != R::None)
                return idna == R::BadDomainLabel ? R::BadInternationalDomain : idna;
        }
    } else {
        if (domain.size() > MaxDomain)
            return R::DomainTooLong;
        const TDomainVerdict idna = CheckInternational(domain);
        if (idna.Reason != R::None)
            return idna.Reason;
        asciiLength = local.size() + 1 + idna.AceSize;
    }
    if (n > MaxAddress || (IsAscii(local) && asciiLength > MaxAddress))
        return R::AddressTooLong;
    return R::None;
}

QString ReasonText(TReason reason)
{
    switch (reason) {
    case R::None:
        return {};
    case R::EmptyLine:
        return DataConst::AddressEmptyLine;
    case R::BlankAround:
        return DataConst::AddressBlankAround;
    case R::InvalidUtf8:
        return DataConst::AddressInvalidUtf8;
    case R::NoAt:
        return DataConst::AddressNoAt;
    case R::MoreThanOneAt:
        return DataConst::AddressMoreThanOneAt;
    case R::UnbalancedQuotes:
        return DataConst::AddressUnbalancedQuotes;
    case R::EmptyLocalPart:
        return DataConst::AddressEmptyLocalPart;
    case R::BadLocalCharacter:
        return DataConst::AddressBadLocalCharacter;
    case R::BadQuotedCharacter:
        return DataConst::AddressBadQuotedCharacter;
    case R::BadLocalDot:
        return DataConst::AddressBadLocalDot;
    case R::LocalPartTooLong:
        return DataConst::AddressLocalPartTooLong;
    case R::EmptyDomain:
        return DataConst::AddressEmptyDomain;
    case R::BadDomainCharacter:
        return DataConst::AddressBadDomainCharacter;
    case R::BadDomainLabel:
        return DataConst::AddressBadDomainLabel;
    case R::BadInternationalDomain:
        return DataConst::AddressBadInternationalDomain;
    case R::NoTopLevelDomain:
        return DataConst::AddressNoTopLevelDomain;
    case R::NumericTopLevelDomain:
        return DataConst::AddressNumericTopLevelDomain;
    case R::DomainTooLong:
        return DataConst::AddressDomainTooLong;
    case R::BadAddressLiteral:
        return DataConst::AddressBadAddressLiteral;
    case R::AddressTooLong:
        return DataConst::AddressTooLong;
    }
    return {};
}

bool AsciiDomain(std::string_view address, std::string &out)
{
    out.clear();
    if (Check(address) != R::None)
        return false;
    // The domain holds no "@", a quoted local part may: the last one ends it.
    const std::string_view domain = address.substr(address.rfind('@') + 1);
    if (domain.front() == '[')
        return false;
    bool ace = false;
    for (const unsigned char c : domain)
        ace |= c >= 0x80;
    for (std::size_t k = 0; !ace && k + 4 <= domain.size(); ++k)
        ace = (k == 0 || domain[k - 1] == '.') && IsAceLabel(domain.substr(k, 4));
    if (!ace) {
        out.resize(domain.size());
        for (std::size_t k = 0; k < domain.size(); ++k)
            out[k] = char(domain[k] >= 'A' && domain[k] <= 'Z' ? domain[k] + 32 : domain[k]);
        return true;
    }
    if (DomainToAscii(domain, out) != R::None) {
        out.clear();
        return false;
    }
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return true;
}

}  // namespace AddressParser
