#pragma once
// The rules of Check Addresses, one address at a time, without a window:
// what kind of address it is (a role account, a disposable domain, a domain
// that imitates a well-known one), whether its domain is a slip of a
// well-known provider's, and which mailbox it names.
//
// Domains are compared in their UTS #46 form (ICU's IDNA: case, fullwidth
// and compatibility forms mapped, A-labels and their Unicode form alike);
// registrable domains come from the Public Suffix List (libpsl with the
// system's list); look-alikes from ICU's spoof checker (UTS #39). The lists
// are those of AddressLists. Every function is safe to call from several
// threads at once.

#include <string>
#include <string_view>

namespace AddressChecks {

// The local part and the domain of a line that is an address (the text
// before and after its last "@"); false when there is no "@".
bool Split(std::string_view address, std::string_view &local, std::string_view &domain);

// A domain in its two UTS #46 forms; Ok false when IDNA refuses it.
struct TDomainForms
{
    bool Ok = false;
    std::string Ascii;    // lower case, A-labels ("xn--...")
    std::string Unicode;  // lower case, U-labels, UTF-8
};
TDomainForms MapDomain(std::string_view domain);

// The registrable domain of a domain in its ASCII form (the label before its
// public suffix and that suffix, by the Public Suffix List, private suffixes
// included): "mail.example.co.uk" gives "example.co.uk", "foo.github.io"
// itself; empty for a public suffix itself or a name without one.
std::string_view RegistrableDomain(std::string_view ascii);
// Whether the list names this ASCII name as a public suffix ("com", "co.uk",
// "github.io"), without its rule that any unlisted top-level name is one.
bool IsKnownSuffix(std::string_view ascii);

// The role that a local part names, as the role list writes it ("info" for
// "Info+news"): compared case-blind, without a "+tag", a quoted local part
// by its content. Empty when it names none.
std::string RoleOf(std::string_view local);

// The listed disposable domain that a domain is or lies under: the domain,
// then each parent up to its registrable domain, the first on the disposable
// list decides, unless the allowlist names it or a name below it first.
// Empty for none (and for a domain IDNA refuses).
std::string DisposableMatch(std::string_view domain);

// Why a domain looks like another, in the order checked.
enum class TLookalike {
    None,
    Invisible,     // characters that show as nothing (soft hyphen, zero-width ones)
    LooksLike,     // confusable with a well-known mail domain (Imitated) without being it
    MixedScripts,  // letters of several scripts, or digits of several systems, in one label
    OtherScript,   // a label wholly of another script whose letters all look Latin, beside Latin labels
};
struct TLookalikeVerdict
{
    TLookalike Kind = TLookalike::None;
    std::string Imitated;  // for LooksLike: the well-known domain
};
TLookalikeVerdict Lookalike(std::string_view domain);

// Whether two names are one slip apart: one character left out, added or
// replaced, or two neighbours swapped.
bool NearMiss(std::string_view a, std::string_view b);

// The well-known mail domain that a domain (ASCII, any case) is a slip of,
// lower case; empty when there is none, or more than one, or the domain
// exists as written. Slips: one slip in the name before a known public
// suffix that the well-known domain shares (its name 5 letters or more), one
// slip in an ending the Public Suffix List does not know ("gmail.con"), or
// no ending at all ("gmail" for gmail.com). Exists as written: on the free
// or disposable list (not the typo list), or a public suffix itself. A
// domain with a label beyond its registrable domain, with an A-label or with
// characters beyond ASCII is never a slip.
std::string TypoFix(std::string_view domain);

// The mailbox an address names, as a key: equal keys are one mailbox. The
// domain by its ASCII UTS #46 form; the local part by its content (a quoted
// one unquoted), in NFC and case-folded. With gmailRules, googlemail.com is
// gmail.com and for those two domains dots and a "+tag" in the local part
// do not count. False when the domain is refused by IDNA.
bool MailboxKey(std::string_view local, std::string_view domain, bool gmailRules, std::string &key);
// The same for a domain already in its ASCII form (MapDomain).
bool MailboxKeyOfAscii(std::string_view local, std::string_view ascii, bool gmailRules, std::string &key);

}  // namespace AddressChecks
