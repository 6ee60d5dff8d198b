// Fuzz target: stored cell values turned into the text a user sees: numbers in the
// general format, date serials, and the kind of a number format code.

#include "fuzz_support.h"

#include "spreadsheet/uSheetData.h"

#include <cmath>
#include <cstring>

namespace {

bool Digits(const std::string &s, size_t at, size_t n)
{
    for (size_t i = at; i < at + n; ++i)
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // 8 bytes of a double, a format id, flags, then a format code in UTF-8.
    if (size < 11)
        return 0;
    double value;
    std::memcpy(&value, data, 8);
    const int numFmtId = data[8];
    const bool date1904 = data[9] & 1;
    // a kind of the seven, with 0 to 3 decimals of a second
    const TNumberKind forced = WithDecimals(TNumberKind(data[10] % 7), (data[10] >> 4) & 3);
    const QString code = QString::fromUtf8(reinterpret_cast<const char *>(data + 11), qsizetype(size - 11));

    const std::string general = FormatGeneralNumber(value);
    FUZZ_CHECK(!general.empty() && general.size() <= 24);
    if (std::isfinite(value)) {
        // 15 significant digits: the text reads back as the value, to that precision
        // (read as long double: near the largest doubles the rounded text lies past them)
        const long double back = std::strtold(general.c_str(), nullptr);
        FUZZ_CHECK(std::fabs(back - (long double)value) <= std::fabs((long double)value) * 1e-14L);
    } else {
        FUZZ_CHECK(general == "#NUM!");
    }

    const TNumberKind kind = NumberKindOfFormat(numFmtId, code);
    FUZZ_CHECK(NumberKindBase(kind) <= TNumberKind::ElapsedSeconds && (uint8_t(kind) & 0xC0) == 0);
    FUZZ_CHECK(NumberKindDecimals(kind) == 0 || NumberKindBase(kind) != TNumberKind::Date);
    FUZZ_CHECK(FormatNumber(value, TNumberKind::General, date1904) == general);
    for (TNumberKind k : {kind, forced}) {
        const std::string text = FormatNumber(value, k, date1904);
        // Serials outside the calendar (before day 0, after 9999-12-31) show as numbers.
        const double lastDay = date1904 ? 2957003 : 2958465;
        const TNumberKind base = NumberKindBase(k);
        if (base == TNumberKind::General || !(value >= 0) || value >= lastDay + 1) {
            FUZZ_CHECK(text == general);
            continue;
        }
        if (value >= lastDay && text == general)
            continue;  // the last day's last half second rounds past the calendar
        const int decimals = base == TNumberKind::Date ? 0 : NumberKindDecimals(k);
        if (base >= TNumberKind::ElapsedHours) {
            // hours, minutes or seconds counted on: digits, then :mm:ss or :ss, then the decimals
            const size_t tail = (base == TNumberKind::ElapsedHours     ? 6
                                 : base == TNumberKind::ElapsedMinutes ? 3
                                                                       : 0)
                                + (decimals ? size_t(decimals) + 1 : 0);
            FUZZ_CHECK(text.size() > tail && text.size() <= tail + 12);
            const size_t lead = text.size() - tail;
            FUZZ_CHECK(Digits(text, 0, lead));
            for (size_t i = lead; i < text.size(); ++i)
                FUZZ_CHECK(Digits(text, i, 1) || text[i] == ':' || text[i] == '.');
            continue;
        }
        // yyyy-mm-dd, hh:mm:ss or both, in the calendar's range, seconds with their decimals
        std::string shape = base == TNumberKind::Date   ? "0000-00-00"
                            : base == TNumberKind::Time ? "00:00:00"
                                                        : "0000-00-00 00:00:00";
        if (decimals)
            shape += '.' + std::string(size_t(decimals), '0');
        FUZZ_CHECK(text.size() == shape.size());
        for (size_t i = 0; i < shape.size(); ++i)
            FUZZ_CHECK(shape[i] == '0' ? Digits(text, i, 1) : text[i] == shape[i]);
        if (base != TNumberKind::Time) {
            const int year = std::stoi(text.substr(0, 4));
            FUZZ_CHECK(year >= 1899 && year <= 9999);
        }
    }
    return 0;
}
