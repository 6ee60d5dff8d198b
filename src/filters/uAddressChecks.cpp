#include "filters/uAddressChecks.h"

#include "filters/uAddressLists.h"

#include <libpsl.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace AddressChecks {
namespace {

using AddressLists::TList;

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void LowerAscii(std::string &s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
}

std::string Lowered(std::string_view s)
{
    std::string lower(s);
    LowerAscii(lower);
    return lower;
}

// The ICU and libpsl objects, made once; all of them may be used by several
// threads at once once they are set up.
struct TEngines
{
    UIDNA *Idna = nullptr;
    USpoofChecker *Spoof = nullptr;
    const icu::Normalizer2 *Nfc = nullptr;
    psl_ctx_t *Psl = nullptr;

    TEngines()
    {
        UErrorCode error = U_ZERO_ERROR;
        Idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI
                                   | UIDNA_CHECK_CONTEXTJ,
                               &error);
        Spoof = uspoof_open(&error);
        uspoof_setChecks(Spoof, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS | USPOOF_INVISIBLE, &error);
        // One script a label, or Latin with the Han and Japanese or Korean
        // scripts that are written together with it.
        uspoof_setRestrictionLevel(Spoof, USPOOF_HIGHLY_RESTRICTIVE);
        Nfc = icu::Normalizer2::getNFCInstance(error);
        if (U_FAILURE(error))
            throw std::runtime_error(u_errorName(error));
        // The newer of the list built into libpsl and the system's
        // (Debian's publicsuffix package).
        Psl = psl_latest(nullptr);
        if (!Psl)
            Psl = const_cast<psl_ctx_t *>(psl_builtin());
    }
};

const TEngines &Engines()
{
    static const TEngines engines;
    return engines;
}

// UTF-8 <-> UTF-16 for ICU's UTF-16 functions.
std::u16string ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (int32_t i = 0; i < int32_t(utf8.size());) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, int32_t(utf8.size()), c);
        if (c < 0)
            c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(char16_t(c));
        } else {
            out.push_back(char16_t(U16_LEAD(c)));
            out.push_back(char16_t(U16_TRAIL(c)));
        }
    }
    return out;
}

void AppendUtf8(const std::u16string &text, std::string &out)
{
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        char buffer[4];
        int32_t n = 0;
        UBool error = false;
        U8_APPEND(buffer, n, 4, c, error);
        if (!error)
            out.append(buffer, size_t(n));
    }
}

std::vector<std::string_view> Labels(std::string_view domain)
{
    std::vector<std::string_view> labels;
    for (size_t start = 0;;) {
        const size_t dot = domain.find('.', start);
        labels.push_back(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return labels;
        start = dot + 1;
    }
}

// The UTS #39 skeleton of a text (UTF-8); empty when ICU refuses it.
std::string Skeleton(std::string_view utf8)
{
    UErrorCode error = U_ZERO_ERROR;
    std::string out(utf8.size() * 3 + 16, '\0');
    int32_t n = uspoof_getSkeletonUTF8(Engines().Spoof, 0, utf8.data(), int32_t(utf8.size()), out.data(),
                                       int32_t(out.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        error = U_ZERO_ERROR;
        out.resize(size_t(n));
        n = uspoof_getSkeletonUTF8(Engines().Spoof, 0, utf8.data(), int32_t(utf8.size()), out.data(),
                                   int32_t(out.size()), &error);
    }
    if (U_FAILURE(error))
        return {};
    out.resize(size_t(n));
    return out;
}

// The well-known domains by their skeletons, and their names by ending
// with every form one slip away from each (a name with one character left
// out), for Lookalike and TypoFix. Made on first use.
struct TWellKnown
{
    std::unordered_map<std::string, std::string_view> BySkeleton;
    // The hash of suffix + "/" + a name or the name less one character, and
    // a domain that gives it, sorted by hash. A hash names candidates only:
    // each is checked for the slip itself, so two keys that share a hash
    // cost a check, never a wrong fix.
    std::vector<std::pair<std::uint64_t, std::string_view>> NamesByDeletion;
    // all labels but the last -> the well-known domains with them
    std::unordered_map<std::string_view, std::vector<std::string_view>> ByRest;
};

bool IsWellKnown(std::string_view ascii)
{
    return AddressLists::Holds(TList::FreeDomains, ascii) && !AddressLists::Holds(TList::TypoDomains, ascii);
}

const TWellKnown &WellKnownSkeletons()
{
    static const TWellKnown table = [] {
        TWellKnown t;
        for (const std::string_view domain : AddressLists::Entries(TList::FreeDomains)) {
            if (!IsWellKnown(domain))
                continue;
            const TDomainForms forms = MapDomain(domain);
            if (forms.Ok)
                t.BySkeleton.emplace(Skeleton(forms.Unicode), domain);
        }
        return t;
    }();
    return table;
}

const TWellKnown &WellKnownNames()
{
    static const TWellKnown table = [] {
        TWellKnown t;
        for (const std::string_view domain : AddressLists::Entries(TList::FreeDomains)) {
            if (!IsWellKnown(domain) || !IsAscii(domain) || domain.find("xn--") != std::string_view::npos)
                continue;
            const size_t lastDot = domain.rfind('.');
            if (lastDot != std::string_view::npos)
                t.ByRest[domain.substr(0, lastDot)].push_back(domain);
            // Names are only slipped into when they are the whole name
            // before the suffix, and long enough that one slip is not a
            // name of its own.
            if (RegistrableDomain(domain) != domain)
                continue;
            const size_t dot = domain.find('.');
            const std::string_view name = domain.substr(0, dot);
            const std::string suffix(domain.substr(dot + 1));
            if (name.size() < 5)
                continue;
            const std::hash<std::string_view> hash;
            std::string key = suffix + '/' + std::string(name);
            t.NamesByDeletion.emplace_back(hash(key), domain);
            for (size_t k = 0; k < name.size(); ++k) {
                key = suffix + '/' + std::string(name.substr(0, k)) + std::string(name.substr(k + 1));
                t.NamesByDeletion.emplace_back(hash(key), domain);
            }
        }
        std::sort(t.NamesByDeletion.begin(), t.NamesByDeletion.end());
        return t;
    }();
    return table;
}

// The disposable list is no proof: it names typing mistakes of providers'
// domains that squatters registered to catch mail (gmial.com).
bool ExistsAsWritten(std::string_view ascii)
{
    return IsWellKnown(ascii) || AddressLists::Holds(TList::DisposableAllowlist, ascii) || IsKnownSuffix(ascii);
}

// The content of a quoted local part: quotes off, backslashes resolved.
std::string Unquoted(std::string_view local)
{
    if (local.size() < 2 || local.front() != '"' || local.back() != '"')
        return std::string(local);
    std::string content;
    content.reserve(local.size());
    for (size_t i = 1; i + 1 < local.size(); ++i) {
        if (local[i] == '\\' && i + 2 < local.size())
            ++i;
        content.push_back(local[i]);
    }
    return content;
}

bool HasDefaultIgnorable(std::string_view utf8)
{
    for (int32_t i = 0; i < int32_t(utf8.size());) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, int32_t(utf8.size()), c);
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            return true;
    }
    return false;
}

// The one script of a label's letters (Common and Inherited ones aside);
// USCRIPT_COMMON when it has none, USCRIPT_INVALID_CODE for several.
UScriptCode ScriptOf(std::string_view utf8)
{
    UScriptCode found = USCRIPT_COMMON;
    for (int32_t i = 0; i < int32_t(utf8.size());) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, int32_t(utf8.size()), c);
        UErrorCode error = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c < 0 ? 0xFFFD : c, &error);
        if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED)
            continue;
        if (found != USCRIPT_COMMON && found != script)
            return USCRIPT_INVALID_CODE;
        found = script;
    }
    return found;
}

bool IsLdhAscii(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Whether UTS #46 leaves a domain as it is but for case: letters, digits
// and inner hyphens in labels of 1 to 63, no A-label, no hyphens in the
// third and fourth place (which IDNA refuses).
bool IsPlainAsciiDomain(std::string_view domain)
{
    size_t start = 0;
    for (;;) {
        const size_t dot = domain.find('.', start);
        const std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || !IsLdhAscii(label) || label.front() == '-' || label.back() == '-')
            return false;
        if (label.size() >= 4 && label[2] == '-' && label[3] == '-')
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

}  // namespace

bool Split(std::string_view address, std::string_view &local, std::string_view &domain)
{
    const size_t at = address.rfind('@');
    if (at == std::string_view::npos)
        return false;
    local = address.substr(0, at);
    domain = address.substr(at + 1);
    return true;
}

TDomainForms MapDomain(std::string_view domain)
{
    TDomainForms forms;
    if (domain.empty() || domain.size() > 1024)
        return forms;
    if (IsPlainAsciiDomain(domain)) {
        forms.Ascii = Lowered(domain);
        forms.Unicode = forms.Ascii;
        forms.Ok = true;
        return forms;
    }
    const UIDNA *idna = Engines().Idna;
    const auto run = [&](bool toAscii, std::string &out) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode error = U_ZERO_ERROR;
        out.assign(domain.size() * 4 + 64, '\0');
        const int32_t n = toAscii ? uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), out.data(),
                                                           int32_t(out.size()), &info, &error)
                                  : uidna_nameToUnicodeUTF8(idna, domain.data(), int32_t(domain.size()), out.data(),
                                                            int32_t(out.size()), &info, &error);
        if (U_FAILURE(error) || info.errors != 0 || n <= 0)
            return false;
        out.resize(size_t(n));
        return true;
    };
    if (!run(true, forms.Ascii) || !run(false, forms.Unicode))
        return forms;
    forms.Ok = true;
    return forms;
}

std::string_view RegistrableDomain(std::string_view ascii)
{
    if (ascii.empty() || ascii.size() > 1024)
        return {};
    const std::string name(ascii);
    const char *registrable = psl_registrable_domain(Engines().Psl, name.c_str());
    if (!registrable)
        return {};
    return ascii.substr(size_t(registrable - name.c_str()));
}

bool IsKnownSuffix(std::string_view ascii)
{
    if (ascii.empty() || ascii.size() > 1024)
        return false;
    const std::string name = Lowered(ascii);
    return psl_is_public_suffix2(Engines().Psl, name.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

std::string RoleOf(std::string_view local)
{
    // No role is longer than this; most local parts are decided without a copy.
    if (local.size() > 64 || local.empty())
        return {};
    std::string name = local.front() == '"' ? Unquoted(local) : std::string(local.substr(0, local.find('+')));
    const size_t plus = name.find('+');
    if (plus != std::string::npos)
        name.resize(plus);
    // Every role is ASCII: a local part with other characters names none.
    if (name.empty() || !IsAscii(name))
        return {};
    LowerAscii(name);
    return AddressLists::Holds(TList::RoleAccounts, name) ? name : std::string();
}

std::string DisposableMatch(std::string_view domain)
{
    const TDomainForms forms = MapDomain(domain);
    if (!forms.Ok)
        return {};
    const std::string_view ascii = forms.Ascii;
    // From the whole domain up to its registrable domain, label by label
    // (the Public Suffix List is asked only when a name is listed).
    for (size_t start = 0;;) {
        const std::string_view name = ascii.substr(start);
        if (AddressLists::Holds(TList::DisposableAllowlist, name))
            return {};
        if (AddressLists::Holds(TList::DisposableDomains, name)) {
            const std::string_view registrable = RegistrableDomain(ascii);
            return !registrable.empty() && name.size() >= registrable.size() ? std::string(name) : std::string();
        }
        const size_t dot = ascii.find('.', start);
        if (dot == std::string_view::npos)
            return {};
        start = dot + 1;
    }
}

TLookalikeVerdict Lookalike(std::string_view domain)
{
    TLookalikeVerdict verdict;
    if (HasDefaultIgnorable(domain)) {
        verdict.Kind = TLookalike::Invisible;
        return verdict;
    }
    const TDomainForms forms = MapDomain(domain);
    if (!forms.Ok)
        return verdict;
    // The domain and each of its parents of two labels or more: a
    // well-known domain it is, or that it imitates.
    const TWellKnown &known = WellKnownSkeletons();
    const std::vector<std::string_view> unicodeLabels = Labels(forms.Unicode);
    const std::vector<std::string_view> asciiLabels = Labels(forms.Ascii);
    if (unicodeLabels.size() == asciiLabels.size()) {
        for (size_t first = 0; first + 1 < unicodeLabels.size(); ++first) {
            const std::string_view asciiParent =
                std::string_view(forms.Ascii).substr(size_t(asciiLabels[first].data() - forms.Ascii.data()));
            if (IsWellKnown(asciiParent))
                break;
            const std::string_view unicodeParent =
                std::string_view(forms.Unicode).substr(size_t(unicodeLabels[first].data() - forms.Unicode.data()));
            const auto it = known.BySkeleton.find(Skeleton(unicodeParent));
            if (it != known.BySkeleton.end() && it->second != asciiParent) {
                verdict.Kind = TLookalike::LooksLike;
                verdict.Imitated = std::string(it->second);
                return verdict;
            }
        }
    }
    bool latinLabel = false;
    for (const std::string_view label : unicodeLabels)
        latinLabel |= IsLdhAscii(label);
    for (const std::string_view label : unicodeLabels) {
        if (IsAscii(label))
            continue;
        UErrorCode error = U_ZERO_ERROR;
        const int32_t checks = uspoof_checkUTF8(Engines().Spoof, label.data(), int32_t(label.size()), nullptr, &error);
        if (U_SUCCESS(error) && (checks & USPOOF_INVISIBLE)) {
            verdict.Kind = TLookalike::Invisible;
            return verdict;
        }
        if (U_SUCCESS(error) && (checks & (USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS))) {
            verdict.Kind = TLookalike::MixedScripts;
            return verdict;
        }
        // A label of Cyrillic or Greek letters that all look like Latin
        // ones, in a domain that is Latin elsewhere ("аррӏе.com").
        const UScriptCode script = ScriptOf(label);
        if (latinLabel && script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INVALID_CODE
            && IsLdhAscii(Skeleton(label))) {
            verdict.Kind = TLookalike::OtherScript;
            return verdict;
        }
    }
    return verdict;
}

bool NearMiss(std::string_view a, std::string_view b)
{
    if (a == b)
        return false;
    if (a.size() == b.size()) {
        size_t first = 0;
        while (a[first] == b[first])
            ++first;
        size_t last = a.size() - 1;
        while (a[last] == b[last])
            --last;
        if (first == last)
            return true;
        return last == first + 1 && a[first] == b[last] && a[last] == b[first];
    }
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() != a.size() + 1)
        return false;
    size_t k = 0;
    while (k < a.size() && a[k] == b[k])
        ++k;
    return a.substr(k) == b.substr(k + 1);
}

std::string TypoFix(std::string_view domain)
{
    if (domain.empty() || !IsAscii(domain) || domain.size() > 255)
        return {};
    const std::string d = Lowered(domain);
    std::vector<std::string_view> labels = Labels(d);
    for (const std::string_view label : labels)
        if (!IsLdhAscii(label) || label.substr(0, 4) == "xn--")
            return {};
    // A name of one label is no domain of its own, whatever top-level names
    // the list knows (.gmail is one).
    if (labels.size() > 1 && ExistsAsWritten(d))
        return {};
    const TWellKnown &known = WellKnownNames();
    std::vector<std::string_view> candidates;
    const auto add = [&](std::string_view c) {
        if (std::find(candidates.begin(), candidates.end(), c) == candidates.end())
            candidates.push_back(c);
    };
    if (labels.size() == 1) {
        // No ending at all: the ending left out is taken to be .com.
        const std::string withCom = d + ".com";
        if (IsWellKnown(withCom))
            return withCom;
        return {};
    }
    const std::string_view ending = labels.back();
    if (!IsKnownSuffix(ending)) {
        // An ending the list does not know, one slip from the ending of a
        // well-known domain with the same name.
        const auto it = known.ByRest.find(std::string_view(d).substr(0, d.size() - ending.size() - 1));
        if (it != known.ByRest.end())
            for (const std::string_view candidate : it->second)
                if (NearMiss(ending, candidate.substr(candidate.rfind('.') + 1)))
                    add(candidate);
    } else if (RegistrableDomain(d) == std::string_view(d)) {
        // One slip in the name before a known suffix.
        const size_t dot = d.find('.');
        const std::string_view name = std::string_view(d).substr(0, dot);
        const std::string_view suffix = std::string_view(d).substr(dot + 1);
        const std::hash<std::string_view> hash;
        std::string key;
        const auto look = [&] {
            const std::uint64_t h = hash(key);
            auto it = std::lower_bound(known.NamesByDeletion.begin(), known.NamesByDeletion.end(),
                                       std::pair<std::uint64_t, std::string_view>(h, {}));
            for (; it != known.NamesByDeletion.end() && it->first == h; ++it) {
                const std::string_view candidate = it->second;
                const size_t candidateDot = candidate.find('.');
                if (candidate.substr(candidateDot + 1) == suffix && NearMiss(name, candidate.substr(0, candidateDot)))
                    add(candidate);
            }
        };
        key.assign(suffix).append(1, '/').append(name);
        look();
        for (size_t k = 0; k < name.size(); ++k) {
            key.assign(suffix).append(1, '/').append(name.substr(0, k)).append(name.substr(k + 1));
            look();
        }
    }
    if (candidates.size() != 1)
        return {};
    return std::string(candidates.front());
}

bool MailboxKey(std::string_view local, std::string_view domain, bool gmailRules, std::string &key)
{
    const TDomainForms forms = MapDomain(domain);
    return forms.Ok && MailboxKeyOfAscii(local, forms.Ascii, gmailRules, key);
}

bool MailboxKeyOfAscii(std::string_view local, std::string_view ascii, bool gmailRules, std::string &key)
{
    const bool gmail = gmailRules && (ascii == "gmail.com" || ascii == "googlemail.com");
    key.clear();
    if (!local.empty() && local.front() != '"' && IsAscii(local)) {
        key.assign(local);
        LowerAscii(key);
    } else if (std::string name = Unquoted(local); IsAscii(name)) {
        LowerAscii(name);
        key = std::move(name);
    } else {
        // NFC, then full case folding, as text.
        UErrorCode error = U_ZERO_ERROR;
        const std::u16string text = ToUtf16(name);
        icu::UnicodeString normal =
            Engines().Nfc->normalize(icu::UnicodeString(false, text.data(), int32_t(text.size())), error);
        normal.foldCase(U_FOLD_CASE_DEFAULT);
        if (U_FAILURE(error))
            return false;
        AppendUtf8(std::u16string(reinterpret_cast<const char16_t *>(normal.getBuffer()), size_t(normal.length())),
                   key);
    }
    if (gmail) {
        ascii = "gmail.com";
        const size_t plus = key.find('+');
        if (plus != std::string::npos)
            key.resize(plus);
        key.erase(std::remove(key.begin(), key.end(), '.'), key.end());
    }
    key += '@';
    key += ascii;
    return true;
}

}  // namespace AddressChecks
