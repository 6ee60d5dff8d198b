#include "filters/uAddressExtract.h"

#include "common/uUtf8.h"
#include "filters/uAddressParser.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>

namespace AddressExtract {

namespace {

constexpr std::array<bool, 256> Table(std::string_view chars)
{
    std::array<bool, 256> t{};
    for (unsigned char c : chars)
        t[c] = true;
    return t;
}

// The character classes of the address list reading (RFC 5322 specials,
// blanks and line ends; a phrase may hold dots).
constexpr std::string_view Specials = "()<>@,:;.\"[]";
constexpr auto SpecialChar = Table(Specials);
constexpr auto AtomEnd = Table("()<>@,:;.\"[] \t\r\n");
constexpr auto PhraseEnd = Table("()<>@,:;\"[] \t\r\n");
constexpr auto SkipStart = Table("( \t\r\n");

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// ---------------------------------------------------------------------------
// The address list reading of header lines. It follows the reading of
// Python's email.utils.getaddresses step by step (email._parseaddr's address
// list class), so that both find the same addresses, but without recursion:
// nested comments and groups are counted, not descended into, and every
// step moves forward, so that a line costs time linear in its length.

void Scan(std::string_view s, std::vector<TFound> &found);

class TAddressListReader
{
public:
    // Each address read that passes the rule goes to found as it is read;
    // nothing else of an entry is kept, so that a line of many entries that
    // are no addresses (a flood of "<") costs no memory for them. strict:
    // an address literal is taken for a failed reading, as getaddresses does.
    TAddressListReader(std::string_view field, bool strict, std::vector<TFound> &found)
        : F(field), Strict(strict), Found(found)
    {}

    // Reads the list and gives how many entries it has, as getaddresses
    // counts them (an entry that cannot be read counts too). The reading
    // stops once it has more than `most` entries: more than a strict reading
    // accepts.
    std::size_t ReadAll(std::size_t most = std::size_t(-1))
    {
        Most = most;
        while (Pos < F.size() && Count <= Most) {
            const std::size_t before = Count;
            ReadAddress();
            if (Count == before)
                ++Count;
        }
        ScanPending();
        return Count;
    }

private:
    char At() const { return F[Pos]; }
    bool More() const { return Pos < F.size(); }

    // Blanks and comments; the blanks skipped (line ends aside) go to ws.
    // Called between any two steps of the reading: where nothing is to be
    // skipped it costs one look.
    void GoToNext(std::string *ws = nullptr)
    {
        if (More() && !SkipStart[static_cast<unsigned char>(At())])
            return;
        SkipBlanksAndComments(ws);
    }

    void SkipBlanksAndComments(std::string *ws)
    {
        while (More()) {
            const char c = At();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (ws && c != '\r' && c != '\n')
                    ws->push_back(c);
                ++Pos;
            } else if (c == '(') {
                SkipComment();
            } else {
                break;
            }
        }
    }

    // A comment from its "(" to its ")" (or a CR, or the line's end),
    // nested comments and quoted characters within.
    void SkipComment()
    {
        ++Pos;
        std::size_t depth = 1;
        bool quoted = false;
        while (More()) {
            const char c = At();
            if (quoted) {
                quoted = false;
            } else if (c == ')' || c == '\r') {
                ++Pos;
                if (--depth == 0)
                    return;
                continue;
            } else if (c == '(') {
                ++depth;
            } else if (c == '\\') {
                quoted = true;
            }
            ++Pos;
        }
    }

    // The text between two delimiters, backslashes removed; verbatim tells
    // whether it had no backslash.
    std::string Delimited(char endA, char endB, bool *verbatim = nullptr)
    {
        std::string out;
        bool quoted = false;
        ++Pos;
        if (verbatim)
            *verbatim = true;
        while (More()) {
            const char c = At();
            if (quoted) {
                out.push_back(c);
                quoted = false;
            } else if (c == endA || c == endB) {
                ++Pos;
                break;
            } else if (c == '\\') {
                quoted = true;
                if (verbatim)
                    *verbatim = false;
            } else {
                out.push_back(c);
            }
            ++Pos;
        }
        return out;
    }

    std::string_view Atom(const std::array<bool, 256> &ends)
    {
        const std::size_t start = Pos;
        while (More() && !ends[static_cast<unsigned char>(At())])
            ++Pos;
        return F.substr(start, Pos - start);
    }

    static std::string Requote(const std::string &s)
    {
        std::string out = "\"";
        for (char c : s) {
            if (c == '\\' || c == '"')
                out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
        return out;
    }

    // The first word of a phrase, and where it stands.
    struct TWord
    {
        bool Present = false;
        std::string Text;
        std::size_t Begin = 0, End = 0;
    };

    TWord PhraseList()
    {
        TWord first;
        while (More()) {
            const char c = At();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++Pos;
            } else if (c == '"') {
                const std::size_t start = Pos;
                std::string text = Delimited('"', '\r');
                if (!first.Present)
                    first = {true, std::move(text), start + 1, Pos};
            } else if (c == '(') {
                SkipComment();
            } else if (PhraseEnd[static_cast<unsigned char>(c)]) {
                break;
            } else {
                const std::size_t start = Pos;
                const std::string_view atom = Atom(PhraseEnd);
                if (!first.Present)
                    first = {true, std::string(atom), start, Pos};
            }
        }
        return first;
    }

    std::string Domain()
    {
        std::string out;
        while (More()) {
            const char c = At();
            if (IsBlank(c)) {
                ++Pos;
            } else if (c == '(') {
                SkipComment();
            } else if (c == '[') {
                out += '[' + Delimited(']', '\r') + ']';
            } else if (c == '.') {
                ++Pos;
                out.push_back('.');
            } else if (c == '@') {
                return {};  // two "@" in a row of domains: no address
            } else if (AtomEnd[static_cast<unsigned char>(c)]) {
                break;
            } else {
                out += Atom(AtomEnd);
            }
        }
        return out;
    }

    std::string AddrSpec()
    {
        std::string out;
        std::size_t wsAt = std::string::npos;  // where a trailing piece of blanks starts
        GoToNext();
        while (More()) {
            bool keepWs = true;
            const char c = At();
            if (c == '.') {
                if (wsAt != std::string::npos)
                    out.resize(wsAt);
                out.push_back('.');
                ++Pos;
                keepWs = false;
            } else if (c == '"') {
                out += Requote(Delimited('"', '\r'));
            } else if (AtomEnd[static_cast<unsigned char>(c)]) {
                if (wsAt != std::string::npos)
                    out.resize(wsAt);
                break;
            } else {
                out += Atom(AtomEnd);
            }
            wsAt = std::string::npos;
            std::string ws;
            GoToNext(&ws);
            if (keepWs && !ws.empty()) {
                wsAt = out.size();
                out += ws;
            }
        }
        if (!More() || At() != '@')
            return out;
        out.push_back('@');
        ++Pos;
        GoToNext();
        const std::string domain = Domain();
        if (domain.empty())
            return {};
        return out + domain;
    }

    std::string RouteAddr()
    {
        bool expectRoute = false;
        ++Pos;
        GoToNext();
        std::string addr;
        while (More()) {
            if (expectRoute) {
                Domain();
                expectRoute = false;
            } else if (At() == '>') {
                ++Pos;
                break;
            } else if (At() == '@') {
                ++Pos;
                expectRoute = true;
            } else if (At() == ':') {
                ++Pos;
            } else {
                addr = AddrSpec();
                ++Pos;
                break;
            }
            GoToNext();
        }
        return addr;
    }

    // One entry read from the bytes [begin, end): kept when it is an
    // address; empty members (",,", a comma last) and what is no address are
    // skipped.
    void Add(std::string addr, std::size_t begin, std::size_t end)
    {
        ++Count;
        end = std::min(end, F.size());
        if (addr.empty() || (Strict && addr.find('[') != std::string::npos) || !AddressParser::IsAddress(addr)) {
            // the lenient reading loses no address a member writes out
            // ("Jane Doe jane@example.com", without brackets): the bytes of
            // such members, in a row, are scanned as they stand
            if (!Strict && begin < end) {
                if (PendingBegin == std::string_view::npos)
                    PendingBegin = begin;
                PendingEnd = std::max(PendingEnd, end);
            }
            return;
        }
        ScanPending();
        TFound f{begin, end - begin, {}};
        const std::size_t at = F.substr(begin, end - begin).find(addr);
        if (at != std::string_view::npos) {
            f.Offset = begin + at;
            f.Length = addr.size();
        } else {
            f.Decoded = std::move(addr);
        }
        Found.push_back(std::move(f));
    }

    void ScanPending()
    {
        if (PendingBegin == std::string_view::npos)
            return;
        const std::string_view members = F.substr(PendingBegin, PendingEnd - PendingBegin);
        const std::size_t first = Found.size();
        if (members.find('@') != std::string_view::npos)
            Scan(members, Found);
        for (std::size_t i = first; i < Found.size(); ++i)
            Found[i].Offset += PendingBegin;
        PendingBegin = std::string_view::npos;
        PendingEnd = 0;
    }

    // One address, a group's members counted as addresses of their own.
    void ReadAddress()
    {
        std::size_t groups = 0;  // groups open around the address being read
        while (Count <= Most) {
            GoToNext();
            const std::size_t oldPos = Pos;
            TWord first = PhraseList();
            GoToNext();
            if (!More()) {
                if (first.Present)
                    Add(std::move(first.Text), first.Begin, first.End);
            } else if (At() == '.' || At() == '@') {
                // "@" before "@" reads as an entry without an address that
                // takes just that "@": a run of them is counted in one step
                if (!first.Present && Pos == oldPos)
                    while (Pos + 1 < F.size() && F[Pos] == '@' && F[Pos + 1] == '@' && Count < Most) {
                        ++Pos;
                        ++Count;
                    }
                else
                    Pos = oldPos;
                const std::size_t start = Pos;
                std::string addr = AddrSpec();
                Add(std::move(addr), start, Pos);
            } else if (At() == ':') {
                ++Pos;
                ++groups;
                if (NextInGroup(groups))
                    continue;
            } else if (At() == '<') {
                // "<<" reads as an entry without an address; when another
                // "<" follows, the reading is then where it is now, so a run
                // of them is counted in one step
                while (Pos + 2 < F.size() && F[Pos + 1] == '<' && F[Pos + 2] == '<' && Count < Most) {
                    Pos += 2;
                    ++Count;
                }
                const std::size_t start = Pos;
                std::string addr = RouteAddr();
                Add(std::move(addr), start, Pos);
            } else if (first.Present) {
                Add(std::move(first.Text), first.Begin, first.End);
            } else if (SpecialChar[static_cast<unsigned char>(At())]) {
                ++Pos;
            }
            // the end of one address: a comma after it belongs to it
            for (;;) {
                GoToNext();
                if (More() && At() == ',')
                    ++Pos;
                if (groups == 0)
                    return;
                // back in the group around it
                if (NextInGroup(groups))
                    break;
            }
        }
    }

    // In a group after one of its members: whether another member follows
    // (else the group has ended, closing one level).
    bool NextInGroup(std::size_t &groups)
    {
        if (More()) {
            GoToNext();
            if (More() && At() == ';') {
                ++Pos;
                --groups;
                return false;
            }
            if (More())
                return true;
        }
        // the line ends inside the group
        --groups;
        return false;
    }

    std::string_view F;
    const bool Strict;
    std::vector<TFound> &Found;
    std::size_t Pos = 0;
    std::size_t Count = 0;
    std::size_t Most = std::size_t(-1);
    // the bytes of the members in a row that the lenient reading could not
    // take as addresses
    std::size_t PendingBegin = std::string_view::npos;
    std::size_t PendingEnd = 0;
};

// What getaddresses checks before and after reading, strict as it is by
// default, on the field with its quoted strings taken out (an unclosed one
// stays): parentheses balanced, and as many addresses read as commas and one.
// A backslash hides the next character from both the quotes and the
// parentheses (its comma still counts, as getaddresses counts it).
struct TListShape
{
    bool ParenthesesBalanced = true;
    std::size_t Commas = 0;
};

// One pass over the line, with no copy of it: what a quoted string holds is
// counted apart and dropped when it closes; the one that never closes
// counts after all.
TListShape ShapeOf(std::string_view s)
{
    struct TCount
    {
        long Depth = 0;   // "(" less ")"
        long Lowest = 0;  // the lowest Depth reached
        std::size_t Commas = 0;
        void Open() { ++Depth; }
        void Close() { Lowest = std::min(Lowest, --Depth); }
    };
    TCount outside, quoted;
    bool inQuotes = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        TCount &count = inQuotes ? quoted : outside;
        const char c = s[i];
        if (c == '\\') {
            if (++i < s.size() && s[i] == ',')
                ++count.Commas;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            quoted = {};
        } else if (c == ',') {
            ++count.Commas;
        } else if (c == '(') {
            count.Open();
        } else if (c == ')') {
            count.Close();
        }
    }
    TListShape shape{outside.Lowest >= 0, outside.Commas};
    long depth = outside.Depth;
    if (inQuotes) {
        shape.ParenthesesBalanced = shape.ParenthesesBalanced && depth + quoted.Lowest >= 0;
        depth += quoted.Depth;
        shape.Commas += quoted.Commas;
    }
    shape.ParenthesesBalanced = shape.ParenthesesBalanced && depth == 0;
    return shape;
}

// How an address list is read: as getaddresses reads it by default, refusing
// a list whose addresses do not match its commas or whose parentheses do not
// balance, and taking an address literal for a failed reading; or as it
// reads with strict=False, taking every member it reads.
enum class TReading { Strict, Lenient };

// Reads an address list into found; false (found then holds what was read
// before the refusal) when the strict reading refuses it.
bool ReadList(std::string_view line, std::vector<TFound> &found, TReading reading)
{
    const bool strict = reading == TReading::Strict;
    TListShape shape;
    if (strict && !(shape = ShapeOf(line)).ParenthesesBalanced)
        return false;
    if (!strict) {
        TAddressListReader(line, false, found).ReadAll();
        return true;
    }
    return TAddressListReader(line, true, found).ReadAll(shape.Commas + 1) == shape.Commas + 1;
}

// ---------------------------------------------------------------------------
// The scan of any other line

bool IsLetterOrDigit(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The length of the UTF-8 character at p (1 for a byte that starts none)
// and whether it is a letter, digit or mark.
std::size_t LetterAt(std::string_view s, std::size_t p, bool &letter)
{
    const auto c = static_cast<unsigned char>(s[p]);
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    letter = false;
    if (len == 1 || p + len > s.size())
        return 1;
    char32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[p + k]);
        if ((b & 0xC0) != 0x80)
            return 1;
        cp = (cp << 6) | (b & 0x3F);
    }
    letter = cp <= 0x10FFFF && IsLetterOrDigit(cp);
    return len;
}

// Where the letter that ends just before p starts, or p when no non-ASCII
// letter, digit or mark ends there.
std::size_t LetterBefore(std::string_view s, std::size_t p, std::size_t floor)
{
    std::size_t q = p;
    while (q > floor && p - q < 4 && (static_cast<unsigned char>(s[q - 1]) & 0xC0) == 0x80)
        --q;
    if (q == floor || p - q >= 4)
        return p;
    --q;  // the lead byte
    bool letter = false;
    return LetterAt(s, q, letter) == p - q && letter ? q : p;
}

// Characters of atext that more often wrap an address in text than begin
// one: they are left out at the start of a local part found by the scan.
bool IsWrapper(char c)
{
    return c == '\'' || c == '`' || c == '{' || c == '|' || c == '/' || c == '}';
}

// The candidate around the "@" at `at`: [begin, end). lastEnd bounds the
// look to the left.
void Scan(std::string_view s, std::vector<TFound> &found)
{
    std::size_t lastEnd = 0;  // the end of the last address found
    std::size_t from = 0;
    std::size_t close = 0;  // the first "]" at or after the last place looked from (or the end)
    for (;;) {
        const std::size_t at = s.find('@', from);
        if (at == std::string_view::npos)
            return;
        from = at + 1;

        // the domain: letters, digits, hyphens, dots, non-ASCII letters;
        // or an address literal in brackets
        std::size_t end = at + 1;
        if (end < s.size() && s[end] == '[') {
            // each "]" is looked for once, however many "@[" come before it
            if (close < end) {
                close = s.find(']', end);
                if (close == std::string_view::npos)
                    close = s.size();
            }
            if (close < s.size() && close - end <= AddressParser::MaxDomain)
                end = close + 1;
        } else {
            while (end < s.size()) {
                const auto c = static_cast<unsigned char>(s[end]);
                if (c < 0x80) {
                    if (!AddressParser::IsLdh(c) && c != '.')
                        break;
                    ++end;
                } else {
                    bool letter = false;
                    const std::size_t len = LetterAt(s, end, letter);
                    if (!letter)
                        break;
                    end += len;
                }
            }
            // a dot or hyphen after the name ends the sentence or the field
            while (end > at + 1 && (s[end - 1] == '.' || s[end - 1] == '-'))
                --end;
        }

        // the local part: atext, dots, non-ASCII letters; or a quoted
        // string that closes just before the "@"
        std::size_t begin = at;
        if (at > lastEnd && s[at - 1] == '"') {
            // a quoted local part is at most MaxLocalPart long
            const std::size_t floor =
                at - 1 > AddressParser::MaxLocalPart + lastEnd ? at - 1 - AddressParser::MaxLocalPart : lastEnd;
            std::size_t q = at - 1;
            bool opened = false;
            while (q > floor && !opened) {
                --q;
                opened = s[q] == '"' && (q == 0 || s[q - 1] != '\\');
            }
            if (opened && AddressParser::IsAddress(s.substr(q, end - q)))
                begin = q;
        }
        if (begin == at) {
            while (begin > lastEnd) {
                const auto c = static_cast<unsigned char>(s[begin - 1]);
                if (c < 0x80) {
                    if (!AddressParser::IsAtext(c) && c != '.')
                        break;
                    --begin;
                } else {
                    const std::size_t q = LetterBefore(s, begin, lastEnd);
                    if (q == begin)
                        break;
                    begin = q;
                }
            }
            // a parameter of a link ("?to=a@b.example&...") names the address after "="
            const std::string_view run = s.substr(begin, at - begin);
            const std::size_t equals = run.rfind('=');
            if (equals != std::string_view::npos && run.find_first_of("?&") < equals)
                begin += equals + 1;
            while (begin < at && (s[begin] == '.' || IsWrapper(s[begin])))
                ++begin;
        }
        if (begin == at || end == at + 1)
            continue;
        const std::string_view candidate = s.substr(begin, end - begin);
        if (!AddressParser::IsAddress(candidate))
            continue;
        found.push_back({begin, end - begin, {}});
        lastEnd = end;
        from = end;
    }
}

}  // namespace

bool IsHeaderLine(std::string_view line)
{
    // the fields of RFC 5322 §3.6.2, §3.6.3 and §3.6.6 and the common
    // ones of mail programs that hold addresses
    static constexpr std::string_view Fields[] = {
        "from",
        "sender",
        "reply-to",
        "to",
        "cc",
        "bcc",
        "resent-from",
        "resent-sender",
        "resent-to",
        "resent-cc",
        "resent-bcc",
        "return-path",
        "delivered-to",
        "x-original-to",
        "envelope-to",
        "errors-to",
        "mail-followup-to",
        "mail-reply-to",
        "disposition-notification-to",
        "x-original-from",
    };
    const std::size_t colon = line.substr(0, 32).find(':');
    if (colon == std::string_view::npos || (colon + 1 < line.size() && !IsBlank(line[colon + 1])))
        return false;
    const std::string_view name = line.substr(0, colon);
    for (std::string_view field : Fields) {
        if (field.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = c == field[i];
        }
        if (same)
            return true;
    }
    return false;
}

void Find(std::string_view line, std::vector<TFound> &found)
{
    found.clear();
    if (line.find('@') == std::string_view::npos)
        return;
    // a line that is an address is that address, whatever it quotes
    if (AddressParser::IsAddress(line)) {
        found.push_back({0, line.size(), {}});
        return;
    }
    // An address list is read as text: a line that is not UTF-8 is only scanned.
    const bool utf8 = Utf8::IsValid(line);
    if (utf8 && IsHeaderLine(line)) {
        // no address of a header line is lost: where the strict reading
        // refuses the line, the lenient one, or else the scan, finds them
        if (!ReadList(line, found, TReading::Strict)) {
            found.clear();
            ReadList(line, found, TReading::Lenient);
        }
        if (found.empty())
            Scan(line, found);
        return;
    }
    if (utf8 && line.find('<') != std::string_view::npos) {
        if (ReadList(line, found, TReading::Strict) && !found.empty())
            return;
        found.clear();
    }
    Scan(line, found);
}

}  // namespace AddressExtract
