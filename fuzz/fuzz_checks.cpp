// Fuzz target: the rules of Check Addresses on any bytes, both as a domain
// and, when the bytes are an address, as its two parts: the UTS #46 forms,
// registrable domains, skeletons and script checks, the slip distance, the
// typo fixes and the mailbox keys. Besides crashes and sanitizer reports,
// the run aborts when an answer breaks what the rules promise.

#include "fuzz_support.h"

#include "filters/uAddressChecks.h"
#include "filters/uAddressLists.h"
#include "filters/uAddressParser.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace AddressChecks;
using AddressLists::TList;

std::string Lower(std::string_view s)
{
    std::string lower(s);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return lower;
}

void CheckDomain(std::string_view domain)
{
    const TDomainForms forms = MapDomain(domain);
    if (forms.Ok) {
        // the ASCII form is ASCII, and maps to itself
        for (const char c : forms.Ascii)
            FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
        const TDomainForms again = MapDomain(forms.Ascii);
        FUZZ_CHECK(again.Ok && again.Ascii == forms.Ascii);
        const std::string_view registrable = RegistrableDomain(forms.Ascii);
        FUZZ_CHECK(registrable.empty() || std::string_view(forms.Ascii).ends_with(registrable));
    }
    const std::string listed = DisposableMatch(domain);
    if (!listed.empty()) {
        FUZZ_CHECK(forms.Ok && AddressLists::Holds(TList::DisposableDomains, listed));
        FUZZ_CHECK(std::string_view(forms.Ascii).ends_with(listed));
    }
    const TLookalikeVerdict verdict = Lookalike(domain);
    FUZZ_CHECK(int(verdict.Kind) >= 0 && int(verdict.Kind) <= int(TLookalike::OtherScript));
    FUZZ_CHECK(verdict.Imitated.empty() == (verdict.Kind != TLookalike::LooksLike));
    if (verdict.Kind == TLookalike::LooksLike)
        FUZZ_CHECK(AddressLists::Holds(TList::FreeDomains, verdict.Imitated) && verdict.Imitated != forms.Ascii);
    const std::string fixed = TypoFix(domain);
    if (!fixed.empty()) {
        // a fix is a well-known domain other than the one written, in ASCII
        FUZZ_CHECK(AddressLists::Holds(TList::FreeDomains, fixed));
        FUZZ_CHECK(fixed != Lower(domain));
        FUZZ_CHECK(TypoFix(fixed).empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Domains are at most 255 octets; more only costs time.
    if (size > 1024)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    CheckDomain(input);

    // the slip distance is symmetric, and nothing is a slip of itself
    const std::string_view a = input.substr(0, size / 2), b = input.substr(size / 2);
    FUZZ_CHECK(NearMiss(a, b) == NearMiss(b, a));
    FUZZ_CHECK(!NearMiss(a, a));

    std::string_view local, domain;
    if (AddressParser::IsAddress(input) && Split(input, local, domain)) {
        CheckDomain(domain);
        const std::string role = RoleOf(local);
        FUZZ_CHECK(role.empty() || AddressLists::Holds(TList::RoleAccounts, role));
        for (const bool gmail : {false, true}) {
            std::string key, again;
            if (MailboxKey(local, domain, gmail, key)) {
                FUZZ_CHECK(MailboxKey(local, domain, gmail, again) && key == again);
                FUZZ_CHECK(key.find('@') != std::string::npos);
            }
        }
    }
    return 0;
}
