// The address rule and the address finder on the command line, for the
// oracle script (bench/address-oracle) and for trying lines by hand.
//
// Usage: check_addresses            each line of stdin: "valid" or the reason's
//                                   name, a tab, the reason's text
//        check_addresses --extract  each line of stdin: the addresses found,
//                                   separated by tabs (an empty line for none)
// Lines end at "\n" alone, so that a carriage return stays part of its line.

#include "filters/uAddressExtract.h"
#include "filters/uAddressParser.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char *const ReasonNames[] = {
    "valid",
    "EmptyLine",
    "BlankAround",
    "InvalidUtf8",
    "NoAt",
    "MoreThanOneAt",
    "UnbalancedQuotes",
    "EmptyLocalPart",
    "BadLocalCharacter",
    "BadQuotedCharacter",
    "BadLocalDot",
    "LocalPartTooLong",
    "EmptyDomain",
    "BadDomainCharacter",
    "BadDomainLabel",
    "BadInternationalDomain",
    "NoTopLevelDomain",
    "NumericTopLevelDomain",
    "DomainTooLong",
    "BadAddressLiteral",
    "AddressTooLong",
};
static_assert(std::size(ReasonNames) == AddressParser::ReasonCount);

}  // namespace

int main(int argc, char **argv)
{
    const bool extract = argc > 1 && std::strcmp(argv[1], "--extract") == 0;
    if (argc > 2 || (argc == 2 && !extract)) {
        std::fprintf(stderr, "usage: %s [--extract] < lines\n", argv[0]);
        return 2;
    }
    std::ios::sync_with_stdio(false);
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string out;
    std::vector<AddressExtract::TFound> found;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string_view line(input.data() + start, end - start);
        if (extract) {
            AddressExtract::Find(line, found);
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (i > 0)
                    out += '\t';
                out += found[i].In(line);
            }
        } else {
            const AddressParser::TReason reason = AddressParser::Check(line);
            out += ReasonNames[int(reason)];
            out += '\t';
            out += AddressParser::ReasonText(reason).toStdString();
        }
        out += '\n';
        start = end + 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
