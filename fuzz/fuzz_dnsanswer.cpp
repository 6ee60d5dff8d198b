// Fuzz target: any bytes as the answer to one of the resolver's questions
// (its type and the resolver library's status chosen by the first byte),
// through the judgement of what the answer says. Only a whole answer with a
// status of success may say that a domain has a mail host or an address, and
// only an NXDOMAIN status that it does not exist.

#include "fuzz_support.h"

#include "dns/uDomainResolver.h"

#include <ares.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int types[] = {TDomainResolver::TypeMx, TDomainResolver::TypeA, TDomainResolver::TypeAaaa, 16};
    static const int statuses[] = {ARES_SUCCESS,  ARES_ENODATA,  ARES_ENOTFOUND,  ARES_ESERVFAIL,
                                   ARES_ETIMEOUT, ARES_EBADRESP, ARES_ECANCELLED, ARES_EREFUSED};
    const int type = types[data[0] & 3];
    const int status = statuses[(data[0] >> 2) & 7];
    // The answer in a buffer of its own size, so that a read past it is found.
    const std::vector<unsigned char> answer(data + 1, data + size);
    const TAnswerSays says =
        TDomainResolver::JudgeAnswer(type, status, answer.empty() ? nullptr : answer.data(), int(answer.size()));
    const bool whole = answer.size() >= 12 && !(answer[2] & 0x02);
    switch (says) {
    case TAnswerSays::NoSuchDomain:
        FUZZ_CHECK(status == ARES_ENOTFOUND && whole);
        break;
    case TAnswerSays::NoRecords:
        FUZZ_CHECK((status == ARES_ENODATA || status == ARES_SUCCESS) && whole);
        break;
    case TAnswerSays::NullMx:
    case TAnswerSays::HasMx:
        FUZZ_CHECK(status == ARES_SUCCESS && whole && type == TDomainResolver::TypeMx);
        break;
    case TAnswerSays::HasAddress:
        FUZZ_CHECK(status == ARES_SUCCESS && whole && type != TDomainResolver::TypeMx);
        break;
    case TAnswerSays::Doubt:
        break;
    }
    return 0;
}
