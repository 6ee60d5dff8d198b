// Fuzz target: any bytes as one line, through the address rule and the
// address finder of Extract Emails; the same bytes as UTF-16 through the
// conversion the workers use before the rule.

#include "fuzz_support.h"

#include "filters/uAddressExtract.h"
#include "common/uUtf8.h"
#include "filters/uAddressParser.h"

#include <idn2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool IsBlankAround(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// Whether UTF-8 text holds a control character (Unicode's Cc: C0, DEL, C1).
bool HasControl(std::string_view s)
{
    const QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char *>(data), size);

    const AddressParser::TReason reason = AddressParser::Check(line);
    FUZZ_CHECK(int(reason) >= 0 && int(reason) < AddressParser::ReasonCount);
    FUZZ_CHECK(AddressParser::ReasonText(reason).isEmpty() == (reason == AddressParser::TReason::None));
    if (reason == AddressParser::TReason::None) {
        // an address is UTF-8 of at most 254 octets with an "@"
        FUZZ_CHECK(size <= AddressParser::MaxAddress);
        FUZZ_CHECK(Utf8::IsValid(line) && !IsBlankAround(line));
        FUZZ_CHECK(line.find('@') != std::string_view::npos);
    }
    // text that is not UTF-8 is refused as such, unless blanks around it are refused first
    const bool utf8 = Utf8::IsValid(line);
    FUZZ_CHECK((reason == AddressParser::TReason::InvalidUtf8) == (!utf8 && size > 0 && !IsBlankAround(line)));
    // a line holding a control character (NUL included) is no address
    if (reason == AddressParser::TReason::None)
        FUZZ_CHECK(!HasControl(line));

    // the bytes as a domain: the rule converts it label by label, the IDNA
    // library as a whole, and both agree on the verdict and the ASCII form
    if (utf8 && size <= AddressParser::MaxDomain && !HasControl(line)) {
        std::string ours;
        const bool converted = AddressParser::DomainToAscii(line, ours) == AddressParser::TReason::None;
        const std::string input(line);
        uint8_t *out = nullptr;
        const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t *>(input.c_str()), &out,
                                      IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
        FUZZ_CHECK(converted == (rc == IDN2_OK));
        if (converted)
            FUZZ_CHECK(ours == reinterpret_cast<const char *>(out));
        idn2_free(out);
    }

    const std::vector<AddressExtract::TFound> found = AddressExtract::Find(line);
    if (line.find('@') == std::string_view::npos)
        FUZZ_CHECK(found.empty());
    // a line that is an address is found as itself
    if (reason == AddressParser::TReason::None)
        FUZZ_CHECK(found.size() == 1 && found[0].In(line) == line);
    std::size_t lastEnd = 0;
    for (const AddressExtract::TFound &f : found) {
        // in order, each from bytes of its own, and an address by the rule
        FUZZ_CHECK(f.Offset >= lastEnd && f.Length > 0 && f.Offset + f.Length <= size);
        lastEnd = f.Offset + f.Length;
        const std::string_view address = f.In(line);
        FUZZ_CHECK(AddressParser::IsAddress(address));
        // only the reading of an address list gives an address not written as such
        if (!f.Decoded.empty())
            FUZZ_CHECK(utf8 && (AddressExtract::IsHeaderLine(line) || line.find('<') != std::string_view::npos));
        else
            FUZZ_CHECK(line.substr(f.Offset, f.Length) == address);
    }

    // the same bytes as a line of the list (UTF-16 code units), turned into
    // UTF-8 as the workers do: as QString does when it holds no lone surrogate
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    if (size >= 2)
        std::memcpy(text.data(), data, (size / 2) * 2);
    std::string buffer;
    const std::string_view bytes = AddressParser::Utf8Of(text, buffer);
    bool loneSurrogate = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            loneSurrogate = true;
    }
    FUZZ_CHECK(Utf8::IsValid(bytes) == !loneSurrogate);
    if (!loneSurrogate) {
        const QByteArray utf8 = text.toUtf8();
        FUZZ_CHECK(bytes == std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    return 0;
}
