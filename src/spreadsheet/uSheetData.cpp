#include "spreadsheet/uSheetData.h"

#include "common/uDataConst.h"
#include "common/uLargeMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

uint32_t TStringPool::Add(std::string_view text)
{
    FBytes.append(text);
    FOffsets.push_back(FBytes.size());
    return uint32_t(FOffsets.size() - 2);
}

void TStringPool::Clear()
{
    FBytes.clear();
    FOffsets.assign(1, 0);
}

void TStringPool::Shrink()
{
    // Room set aside and not written costs nothing; a copy of a large pool would.
    if (FBytes.size() < FBytes.capacity() / 2)
        FBytes.shrink_to_fit();
    if (FOffsets.size() < FOffsets.capacity() / 2)
        FOffsets.shrink_to_fit();
}

TSheetData::TSheetData(std::unique_ptr<const TTextSheet> text) : FText(std::move(text))
{
    FFirstRow = FText->FirstRow();
    FRowsCount = FText->RowsCount();
}

bool TSheetData::Push(const TCell &cell)
{
    if (int64_t(FCells.size()) >= DataConst::SpreadsheetMaxCells)
        return false;
    if (!FCells.empty()) {
        const TCell &last = FCells.back();
        if (cell.Row < last.Row || (cell.Row == last.Row && cell.Column <= last.Column))
            FSorted = false;
    }
    FCells.push_back(cell);
    return true;
}

void TSheetData::Reserve(int64_t cells)
{
    FCells.reserve(size_t(std::clamp<int64_t>(cells, 0, DataConst::SpreadsheetMaxCells)));
    LargeMemory::AskHugePages(FCells.data(), FCells.capacity() * sizeof(TCell));
}

bool TSheetData::AddText(int row, int column, std::string_view text)
{
    if (text.empty())
        return true;
    if (int64_t(FCells.size()) >= DataConst::SpreadsheetMaxCells)
        return false;
    return Push({row, uint16_t(column), OwnKind, TNumberKind::General, FOwn.Add(text)});
}

bool TSheetData::AddShared(int row, int column, uint32_t index)
{
    if (!FShared || index >= FShared->Count() || FShared->At(index).empty())
        return true;
    return Push({row, uint16_t(column), SharedKind, TNumberKind::General, index});
}

bool TSheetData::AddNumber(int row, int column, double value, TNumberKind kind)
{
    if (int64_t(FCells.size()) >= DataConst::SpreadsheetMaxCells)
        return false;
    // Most numbers of large sheets are small whole numbers (counts, codes, date
    // serials): those take no room beside the cell.
    if (value >= 0 && value <= 4294967295.0 && value == std::floor(value) && !std::signbit(value))
        return Push({row, uint16_t(column), WholeNumberKind, kind, uint32_t(value)});
    FNumbers.push_back(value);
    return Push({row, uint16_t(column), NumberKind, kind, uint32_t(FNumbers.size() - 1)});
}

void TSheetData::Finish()
{
    if (!FSorted) {
        // A later cell of the same place replaces an earlier one, as a reader
        // that writes into a grid would do: keep the last one of each place.
        std::stable_sort(FCells.begin(), FCells.end(), [](const TCell &a, const TCell &b) {
            return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
        });
        std::vector<TCell> unique;
        unique.reserve(FCells.size());
        for (const TCell &c : FCells) {
            if (!unique.empty() && unique.back().Row == c.Row && unique.back().Column == c.Column)
                unique.back() = c;
            else
                unique.push_back(c);
        }
        FCells.swap(unique);
        FSorted = true;
    }
    // Room set aside and not written costs nothing; a copy of a large sheet would.
    if (FCells.size() < FCells.capacity() / 2)
        FCells.shrink_to_fit();
    FNumbers.shrink_to_fit();
    FOwn.Shrink();
    FRowStart.clear();
    if (FCells.empty()) {
        FFirstRow = 1;
        FRowsCount = 1;
        return;
    }
    FFirstRow = FCells.front().Row;
    FRowsCount = FCells.back().Row - FFirstRow + 1;
    FRowStart.assign(size_t(FRowsCount) + 1, 0);
    size_t k = 0;
    for (int r = 0; r < FRowsCount; ++r) {
        FRowStart[size_t(r)] = uint32_t(k);
        while (k < FCells.size() && FCells[k].Row == FFirstRow + r)
            ++k;
    }
    FRowStart[size_t(FRowsCount)] = uint32_t(k);
}

const TSheetData::TCell *TSheetData::Find(int row, int column) const
{
    if (FRowStart.empty() || row < FFirstRow || row >= FFirstRow + FRowsCount)
        return nullptr;
    const size_t r = size_t(row - FFirstRow);
    auto first = FCells.begin() + FRowStart[r];
    auto last = FCells.begin() + FRowStart[r + 1];
    auto it = std::lower_bound(first, last, column, [](const TCell &c, int col) { return c.Column < col; });
    return it == last || it->Column != column ? nullptr : &*it;
}

QString TSheetData::Cell(int row, int column) const
{
    const TCell *cell = Find(row, column);
    if (cell && cell->Kind == SharedKind) {
        const std::string_view text = FShared->At(cell->Value);
        // One copy of a long shared string, however many cells show it.
        constexpr size_t LongText = 256;
        if (text.size() >= LongText) {
            QString &known = FLongShared[cell->Value];
            if (known.isNull())
                known = QString::fromUtf8(text.data(), qsizetype(text.size()));
            return known;
        }
    }
    std::string scratch;
    const std::string_view text = FText ? FText->CellUtf8(row, column) : TextOf(cell, scratch);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view TSheetData::CellUtf8(int row, int column, std::string &scratch) const
{
    return FText ? FText->CellUtf8(row, column) : TextOf(Find(row, column), scratch);
}

void TSheetData::ForEachText(const std::function<void(int, int, std::string_view)> &visit) const
{
    if (FText) {
        FText->ForEachText(visit);
        return;
    }
    std::string scratch;
    for (const TCell &c : FCells)
        visit(int(c.Row), int(c.Column), TextOf(&c, scratch));
}

std::string_view TSheetData::TextOf(const TCell *cell, std::string &scratch) const
{
    if (!cell)
        return {};
    switch (cell->Kind) {
    case SharedKind:
        return FShared->At(cell->Value);
    case WholeNumberKind:
        scratch = FormatNumber(double(cell->Value), cell->Format, FDate1904);
        return scratch;
    case NumberKind:
        scratch = FormatNumber(FNumbers[cell->Value], cell->Format, FDate1904);
        return scratch;
    default:
        return FOwn.At(cell->Value);
    }
}

// ---- number formats ----

namespace {

char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c;
}

// Only the first section counts; quoted text, escaped characters and
// bracketed parts (colours, conditions, locales) hold no date letters,
// except the elapsed-time brackets [h], [m] and [s]. One pass over the
// code, every character looked at once: a code can be as long as the
// styles part that holds it.
TNumberKind KindOfCode(QStringView code)
{
    if (code.startsWith(u"general", Qt::CaseInsensitive))
        return TNumberKind::General;
    const qsizetype n = code.size();
    bool day = false, month = false, time = false;
    char16_t elapsed = 0;  // the letter of the first elapsed-time bracket
    bool afterSeconds = false;
    int decimals = 0;  // of a second: the zeros after "ss." or "[ss]."
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = LowerAscii(code[i].unicode());
        if (c == u';')
            break;
        if (c == u'.' && afterSeconds) {
            int zeros = 0;
            while (i + 1 < n && code[i + 1] == u'0') {
                ++zeros;
                ++i;
            }
            decimals = std::max(decimals, std::min(zeros, 3));
            afterSeconds = false;
            continue;
        }
        afterSeconds = false;
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            // [h], [mm], [sss]: one of the three letters, repeated
            const char16_t first = end > i + 1 ? LowerAscii(code[i + 1].unicode()) : u'\0';
            bool isElapsed = first == u'h' || first == u'm' || first == u's';
            for (qsizetype k = i + 2; isElapsed && k < end; ++k)
                isElapsed = LowerAscii(code[k].unicode()) == first;
            if (isElapsed) {
                time = true;
                if (!elapsed)
                    elapsed = first;
                afterSeconds = first == u's';
            }
            i = end;
        } else if (c == u'y' || c == u'd') {
            day = true;
        } else if (c == u'h') {
            time = true;
        } else if (c == u's') {
            time = true;
            afterSeconds = true;
        } else if (c == u'm') {
            month = true;
        }
    }
    // m stands for minutes next to hours or seconds, else for the month
    const bool date = day || (month && !time);
    if (date && time)
        return WithDecimals(TNumberKind::DateTime, decimals);
    if (date)
        return TNumberKind::Date;
    if (elapsed)
        return WithDecimals(elapsed == u'h'   ? TNumberKind::ElapsedHours
                            : elapsed == u'm' ? TNumberKind::ElapsedMinutes
                                              : TNumberKind::ElapsedSeconds,
                            decimals);
    return time ? WithDecimals(TNumberKind::Time, decimals) : TNumberKind::General;
}

}  // namespace

TNumberKind NumberKindOfFormat(int numFmtId, const QString &formatCode)
{
    if (formatCode.isEmpty()) {
        if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31)
            || (numFmtId >= 34 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58))
            return TNumberKind::Date;
        if (numFmtId == 22)
            return TNumberKind::DateTime;
        if ((numFmtId >= 18 && numFmtId <= 21) || numFmtId == 45 || numFmtId == 32 || numFmtId == 33)
            return TNumberKind::Time;
        if (numFmtId == 46)  // [h]:mm:ss
            return TNumberKind::ElapsedHours;
        if (numFmtId == 47)  // mmss.0
            return WithDecimals(TNumberKind::Time, 1);
        return TNumberKind::General;
    }
    // A reader that asks for every cell format in turn passes the same text of its
    // format table again and again: a code just looked at is known by its shared
    // data (held here, so it cannot change), not compared character by character.
    thread_local QString lastCode;
    thread_local TNumberKind lastKind = TNumberKind::General;
    if (formatCode.isSharedWith(lastCode) && formatCode.constData() == lastCode.constData()
        && formatCode.size() == lastCode.size())
        return lastKind;
    lastKind = KindOfCode(formatCode);
    lastCode = formatCode;
    return lastKind;
}

std::string FormatGeneralNumber(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "#NUM!";
    if (value == 0)
        return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s(buf);
    const size_t e = s.find('e');
    if (e != std::string::npos)
        s[e] = 'E';
    return s;
}

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
}

}  // namespace

std::string FormatDateSerial(double serial, TNumberKind kind, bool date1904)
{
    const TNumberKind base = NumberKindBase(kind);
    if (base == TNumberKind::General || base > TNumberKind::ElapsedSeconds)
        return FormatGeneralNumber(serial);
    // 9999-12-31, the calendar's last day, in either date system
    const int64_t lastDay = date1904 ? 2957003 : 2958465;
    if (!(serial >= 0) || serial >= double(lastDay + 1))
        return FormatGeneralNumber(serial);
    // The time in units of the last decimal shown: whole seconds, or tenths to thousandths.
    const int decimals = base == TNumberKind::Date ? 0 : NumberKindDecimals(kind);
    int64_t perSecond = 1;
    for (int i = 0; i < decimals; ++i)
        perSecond *= 10;
    const int64_t perDay = 86400 * perSecond;
    int64_t days = int64_t(std::floor(serial));
    int64_t units = int64_t(std::llround((serial - double(days)) * double(perDay)));
    if (units >= perDay) {
        ++days;
        units -= perDay;
    }
    if (days > lastDay)  // rounded up past the last second of the calendar
        return FormatGeneralNumber(serial);

    char fraction[8] = "";
    if (decimals > 0)
        std::snprintf(fraction, sizeof fraction, ".%0*lld", decimals, (long long)(units % perSecond));
    const int64_t seconds = units / perSecond;  // of the day
    char text[64];
    switch (base) {
    case TNumberKind::ElapsedHours: {
        const int64_t total = days * 86400 + seconds;
        std::snprintf(text, sizeof text, "%lld:%02d:%02d%s", (long long)(total / 3600), int(total / 60 % 60),
                      int(total % 60), fraction);
        return text;
    }
    case TNumberKind::ElapsedMinutes: {
        const int64_t total = days * 86400 + seconds;
        std::snprintf(text, sizeof text, "%02lld:%02d%s", (long long)(total / 60), int(total % 60), fraction);
        return text;
    }
    case TNumberKind::ElapsedSeconds:
        std::snprintf(text, sizeof text, "%02lld%s", (long long)(days * 86400 + seconds), fraction);
        return text;
    default:
        break;
    }
    char date[32] = "";
    if (base != TNumberKind::Time) {
        int64_t y;
        unsigned m, d;
        if (date1904) {
            CivilFromDays(days - 24107, y, m, d);  // 1904-01-01 lies 24107 days before 1970-01-01
        } else if (days == 60) {
            y = 1900, m = 2, d = 29;  // the 1900 leap day that spreadsheets count
        } else if (days == 0) {
            y = 1900, m = 1, d = 0;  // day 0, as spreadsheets show it
        } else {
            // serials 1..59 count from 1899-12-31, later ones from 1899-12-30
            CivilFromDays(days - (days < 60 ? 25568 : 25569), y, m, d);
        }
        std::snprintf(date, sizeof date, "%04lld-%02u-%02u", (long long)y, m, d);
    }
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d%s", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60),
                  fraction);
    switch (base) {
    case TNumberKind::Date:
        return date;
    case TNumberKind::Time:
        return time;
    default:
        return std::string(date) + ' ' + time;
    }
}

std::string FormatNumber(double value, TNumberKind kind, bool date1904)
{
    if (NumberKindBase(kind) == TNumberKind::General)
        return FormatGeneralNumber(value);
    return FormatDateSerial(value, kind, date1904);
}
