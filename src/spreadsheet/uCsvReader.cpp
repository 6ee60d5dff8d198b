#include "spreadsheet/uCsvReader.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "common/uLargeMemory.h"
#include "textfile/uTextFile.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char Candidates[] = {',', ';', '\t', '|'};
constexpr int SampleRecords = 20;

enum class TState { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };

// The delimiter of a text and the bytes that end an unquoted field.
struct TDialect
{
    explicit TDialect(char delimiter) : Delimiter(delimiter)
    {
        Ends[uchar(delimiter)] = Ends['\r'] = Ends['\n'] = true;
    }
    char Delimiter;
    std::array<bool, 256> Ends{};  // the bytes that end an unquoted field
};

// Splits a CSV text into records and fields from `p`, telling the sink what it
// finds:
//   Record()              a record with fields starts
//   BlankRecord()         a record without fields (a blank line)
//   Field()               a field starts
//   OpenQuote()           the current field's quotes open
//   Text(from, to)        a piece of the current field's text
//   QuotedText(from, to)  the same inside quotes, where line breaks may be
//   EndField()            the current field ends
//   Break()               a line break ends the record
// Stops at the end of the text, or after the first record when oneRecord;
// returns the state it stopped in, and `p` where it stopped.
template <class TSink>
TState Split(const char *&p, const char *end, const TDialect &dialect, TSink &sink, bool oneRecord)
{
    const char delimiter = dialect.Delimiter;
    const std::array<bool, 256> &ends = dialect.Ends;
    TState state = TState::StartRecord;
    // A break outside quotes ends the record; CR LF is one break.
    const auto lineBreak = [&] {
        sink.Break();
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        ++p;
        state = TState::StartRecord;
        return oneRecord;
    };
    // The current field ends at a delimiter, and the next one starts ...
    const auto nextField = [&] {
        sink.EndField();
        sink.Field();
        state = TState::StartField;
        ++p;
    };
    // ... or at a break, with the record.
    const auto lastField = [&] {
        sink.EndField();
        return lineBreak();
    };
    while (p < end) {
        const char c = *p;
        switch (state) {
        case TState::StartRecord:
            if (c == '\r' || c == '\n') {
                sink.BlankRecord();
                if (lineBreak())
                    return state;
                continue;
            }
            sink.Record();
            sink.Field();
            [[fallthrough]];
        case TState::StartField:
            if (c == '"') {
                sink.OpenQuote();
                state = TState::InQuoted;
                ++p;
            } else if (c == delimiter) {
                nextField();
            } else if (c == '\r' || c == '\n') {
                if (lastField())
                    return state;
            } else {
                state = TState::InField;
            }
            continue;
        case TState::InField: {
            // Up to the delimiter or the break; a quote here is a character.
            const char *q = p;
            while (q < end && !ends[uchar(*q)])
                ++q;
            sink.Text(p, q);
            p = q;
            if (p == end)
                continue;
            if (*p == delimiter)
                nextField();
            else if (lastField())
                return state;
            continue;
        }
        case TState::InQuoted: {
            const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
            if (!q)
                q = end;
            sink.QuotedText(p, q);
            p = q;
            if (p < end) {
                state = TState::QuoteInQuoted;
                ++p;
            }
            continue;
        }
        case TState::QuoteInQuoted:
            if (c == '"') {
                // A doubled quote is one quote of the text.
                sink.QuotedText(p, p + 1);
                state = TState::InQuoted;
                ++p;
            } else if (c == delimiter) {
                nextField();
            } else if (c == '\r' || c == '\n') {
                if (lastField())
                    return state;
            } else {
                // Text after the closing quote joins the field, as Python reads it.
                state = TState::InField;
            }
            continue;
        }
    }
    return state;
}

// The cells of a CSV text, split a record at a time as rows are asked for.
class TCsvSheet final : public TTextSheet
{
public:
    TCsvSheet(std::string text, char delimiter, std::vector<uint64_t> records, int firstRow, int rows, int64_t cells)
        : FText(std::move(text))
        , FDialect(delimiter)
        , FRecords(std::move(records))
        , FFirstRow(firstRow)
        , FRowsCount(rows)
        , FCellCount(cells)
    {}

    std::string_view CellUtf8(int row, int column) const override
    {
        if (row < 1 || size_t(row) > FRecords.size() || column < 1)
            return {};
        if (row != FRow)
            SplitRow(row);
        if (size_t(column) > FFields.size())
            return {};
        const TField &f = FFields[size_t(column) - 1];
        return std::string_view(f.InScratch ? FScratch.data() + f.Start : FText.data() + f.Start, f.Size);
    }
    void ForEachText(const std::function<void(int, int, std::string_view)> &visit) const override
    {
        for (int row = 1; size_t(row) <= FRecords.size(); ++row) {
            SplitRow(row);
            for (size_t k = 0; k < FFields.size(); ++k) {
                const std::string_view text = CellUtf8(row, int(k + 1));
                if (!text.empty())
                    visit(row, int(k + 1), text);
            }
        }
    }
    int FirstRow() const override { return FFirstRow; }
    int RowsCount() const override { return FRowsCount; }
    int64_t CellCount() const override { return FCellCount; }

private:
    // A field's text: a piece of the text itself, or, for one of several
    // pieces (a quoted field with doubled quotes), of the scratch text.
    struct TField
    {
        bool InScratch;
        size_t Start, Size;
    };

    struct TFieldSink
    {
        const TCsvSheet &Sheet;
        int Pieces = 0;  // of the current field
        void Record() {}
        void BlankRecord() {}
        void Field()
        {
            Sheet.FFields.push_back({false, 0, 0});
            Pieces = 0;
        }
        void OpenQuote() {}
        void Text(const char *from, const char *to)
        {
            if (from == to)
                return;
            TField &f = Sheet.FFields.back();
            if (Pieces++ == 0) {
                f = {false, size_t(from - Sheet.FText.data()), size_t(to - from)};
                return;
            }
            if (!f.InScratch) {
                const size_t start = Sheet.FScratch.size();
                Sheet.FScratch.append(Sheet.FText, f.Start, f.Size);
                f = {true, start, f.Size};
            }
            Sheet.FScratch.append(from, size_t(to - from));
            f.Size += size_t(to - from);
        }
        void QuotedText(const char *from, const char *to) { Text(from, to); }
        void EndField() {}
        void Break() {}
    };

    void SplitRow(int row) const
    {
        FRow = 0;
        FFields.clear();
        FScratch.clear();
        const char *p = FText.data() + FRecords[size_t(row) - 1];
        TFieldSink sink{*this};
        Split(p, FText.data() + FText.size(), FDialect, sink, true);
        FRow = row;
    }

    std::string FText;
    TDialect FDialect;
    std::vector<uint64_t> FRecords;  // where row k + 1 starts in the text
    int FFirstRow, FRowsCount;
    int64_t FCellCount;
    mutable int FRow = 0;  // the row split last
    mutable std::vector<TField> FFields;
    mutable std::string FScratch;
};

// Reads a whole CSV text once: finds where its records start, counts its
// cells and lines, and checks the caps; the sheet keeps the text.
class TCsvReader
{
public:
    explicit TCsvReader(QString path) : FPath(std::move(path)) {}

    // Room for the text of a file of so many bytes, set aside at once: the
    // text of a UTF-8 file is no longer than the file.
    void Reserve(qint64 bytes)
    {
        FText.reserve(size_t(std::max<qint64>(bytes, 0)));
        LargeMemory::AskHugePages(FText.data(), FText.capacity());
    }

    void Feed(QByteArrayView utf8) { FText.append(utf8.data(), size_t(utf8.size())); }

    // endedAtNul: the decoder met a U+0000 right after the text it gave.
    std::unique_ptr<TSheetData> Finish(bool endedAtNul)
    {
        const char delimiter = CsvDelimiterOf(FText, FText.size() < size_t(CsvDelimiterSampleBytes));
        const char *p = FText.data(), *end = p + FText.size();
        TScanSink sink{*this, p, 0, {}};
        const TState state = Split(p, end, TDialect(delimiter), sink, false);
        if (endedAtNul)
            Fail(FLine, DataConst::CsvBinary);
        if (state == TState::InQuoted)
            Fail(FQuoteLine, DataConst::CsvUnclosedQuote);
        if (state != TState::StartRecord)
            sink.EndField();  // the last record without a break of its own
        // Rows after the last with a cell are not kept.
        FRecords.resize(size_t(FLastRow));
        FRecords.shrink_to_fit();
        const int first = FCells ? FFirstRow : 1, rows = FCells ? FLastRow - FFirstRow + 1 : 1;
        return std::make_unique<TSheetData>(
            std::make_unique<TCsvSheet>(std::move(FText), delimiter, std::move(FRecords), first, rows, FCells));
    }

private:
    [[noreturn]] void Fail(qint64 line, const QString &reason) const
    {
        throw ESorvantaError(DataConst::CsvCannotRead.arg(FPath).arg(line).arg(reason));
    }

    struct TScanSink
    {
        TCsvReader &R;
        const char *&P;    // where the splitting is
        qint64 Bytes = 0;  // of the current field
        // The pieces of the current field, for counting its characters.
        std::vector<std::string_view> Pieces;

        void Record()
        {
            if (++R.FRow > DataConst::SpreadsheetMaxRows)
                R.Fail(R.FLine, DataConst::CsvTooManyRows);
            R.FRecords.push_back(uint64_t(P - R.FText.data()));
            R.FColumn = 0;
        }
        void BlankRecord()
        {
            // A row past the cap holds no cell: a record with fields there is refused.
            if (++R.FRow <= DataConst::SpreadsheetMaxRows)
                R.FRecords.push_back(uint64_t(P - R.FText.data()));
        }
        void Field()
        {
            if (++R.FColumn > DataConst::SpreadsheetMaxColumns)
                R.Fail(R.FLine, DataConst::CsvTooManyFields);
            Bytes = 0;
            Pieces.clear();
        }
        void Text(const char *from, const char *to)
        {
            if (from == to)
                return;
            Bytes += to - from;
            Pieces.emplace_back(from, size_t(to - from));
            // A UTF-16 code unit takes three UTF-8 bytes at most: past three
            // times the cap the field is too long whatever it holds.
            if (Bytes > 3 * qint64(DataConst::SpreadsheetMaxCellChars))
                R.Fail(R.FLine, DataConst::CsvFieldTooLong);
        }
        void OpenQuote() { R.FQuoteLine = R.FLine; }
        void QuotedText(const char *from, const char *to)
        {
            // Breaks inside quotes count as lines too; CR LF is one.
            for (const char *q = from; q < to; ++q)
                if (*q == '\r' || (*q == '\n' && (q == from || q[-1] != '\r')))
                    ++R.FLine;
            Text(from, to);
        }
        void EndField()
        {
            if (Bytes == 0)
                return;
            if (Bytes > DataConst::SpreadsheetMaxCellChars) {
                // Code units of UTF-16: one per byte that starts a sequence, two for a four-byte one.
                qint64 units = 0;
                for (const std::string_view piece : Pieces)
                    for (const char c : piece) {
                        const auto b = uchar(c);
                        units += (b & 0xC0) != 0x80 ? 1 : 0;
                        units += b >= 0xF0 ? 1 : 0;
                    }
                if (units > DataConst::SpreadsheetMaxCellChars)
                    R.Fail(R.FLine, DataConst::CsvFieldTooLong);
            }
            if (++R.FCells > DataConst::SpreadsheetMaxCells)
                R.Fail(R.FLine, DataConst::CsvTooManyCells);
            if (R.FCells == 1)
                R.FFirstRow = R.FRow;
            R.FLastRow = R.FRow;
            Bytes = 0;
        }
        void Break() { ++R.FLine; }
    };

    QString FPath;
    std::string FText;
    std::vector<uint64_t> FRecords;  // where row k + 1 starts
    int FRow = 0, FColumn = 0;
    int FFirstRow = 0, FLastRow = 0;  // of the cells
    int64_t FCells = 0;
    qint64 FLine = 1;       // of the text split so far, from 1
    qint64 FQuoteLine = 0;  // where the last quoted field began
};

class TCsvWorkbook final : public TWorkbookReader
{
public:
    TCsvWorkbook(QString fileName, std::unique_ptr<TSheetData> sheet)
        : FFileName(std::move(fileName)), FSheet(std::move(sheet))
    {
        // The sheet is named after the file, as spreadsheet programs name it.
        const QFileInfo info(FFileName);
        FNames << (info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName());
    }

    const QStringList &SheetNames() const override { return FNames; }

    std::unique_ptr<TSheetData> ReadSheet(int index) override
    {
        if (index != 0)
            throw ESorvantaError(DataConst::ServerIndexOutOfRange.arg(index + 1).arg(1));
        // Read at opening; a second look reads the file again.
        if (!FSheet)
            FSheet = Read(FFileName);
        return std::move(FSheet);
    }

    static std::unique_ptr<TSheetData> Read(const QString &fileName)
    {
        TextFile::TTextReader reader(fileName);
        TCsvReader csv(TextFile::FullPath(fileName));
        csv.Reserve(reader.Size());
        const bool endedAtNul = reader.ReadAsWritten([&](QByteArrayView utf8) { csv.Feed(utf8); });
        return csv.Finish(endedAtNul);
    }

private:
    QString FFileName;
    QStringList FNames;
    std::unique_ptr<TSheetData> FSheet;
};

}  // namespace

char CsvDelimiterOf(std::string_view head, bool complete)
{
    // Fields per record for every candidate, over whole records of the sample.
    std::array<std::vector<int>, std::size(Candidates)> counts;
    std::array<int, std::size(Candidates)> fields{};
    bool inQuotes = false, blank = true;
    int records = 0;
    const auto endRecord = [&] {
        if (!blank)
            for (size_t k = 0; k < std::size(Candidates); ++k)
                counts[k].push_back(fields[k] + 1);
        fields.fill(0);
        blank = true;
        ++records;
    };
    const size_t n = std::min<size_t>(head.size(), CsvDelimiterSampleBytes);
    for (size_t i = 0; i < n && records < SampleRecords; ++i) {
        const char c = head[i];
        if (c == '"') {
            // Quotes open and close; a doubled quote does both.
            inQuotes = !inQuotes;
            blank = false;
        } else if (inQuotes) {
            continue;
        } else if (c == '\r' || c == '\n') {
            endRecord();
            if (c == '\r' && i + 1 < n && head[i + 1] == '\n')
                ++i;
        } else {
            blank = false;
            for (size_t k = 0; k < std::size(Candidates); ++k)
                fields[k] += c == Candidates[k];
        }
    }
    // A record cut by the end of the sample is left out, unless the text ends there.
    if (complete && head.size() <= CsvDelimiterSampleBytes && records < SampleRecords)
        endRecord();

    char best = Candidates[0];
    int bestRecords = 0, bestFields = 0;
    for (size_t k = 0; k < std::size(Candidates); ++k) {
        std::vector<int> &v = counts[k];
        std::sort(v.begin(), v.end());
        // The most frequent count above one, and how many records have it.
        int modeRecords = 0, modeFields = 0;
        for (size_t i = 0; i < v.size();) {
            size_t j = i;
            while (j < v.size() && v[j] == v[i])
                ++j;
            if (v[i] > 1 && (int(j - i) > modeRecords || (int(j - i) == modeRecords && v[i] > modeFields))) {
                modeRecords = int(j - i);
                modeFields = v[i];
            }
            i = j;
        }
        if (modeRecords > bestRecords || (modeRecords == bestRecords && modeRecords > 0 && modeFields > bestFields)) {
            best = Candidates[k];
            bestRecords = modeRecords;
            bestFields = modeFields;
        }
    }
    return best;
}

std::unique_ptr<TWorkbookReader> OpenCsvWorkbook(const QString &fileName)
{
    std::unique_ptr<TSheetData> sheet = TCsvWorkbook::Read(fileName);
    return std::make_unique<TCsvWorkbook>(fileName, std::move(sheet));
}

std::unique_ptr<TSheetData> ReadCsvBytes(QByteArrayView bytes, const QString &fileName)
{
    TextFile::TTextDecoder decoder(fileName, TextFile::TLineBreaks::AsWritten);
    TCsvReader csv(fileName);
    csv.Feed(decoder.FeedUtf8(bytes));
    csv.Feed(decoder.FinishUtf8());
    return csv.Finish(decoder.EndedAtNul());
}
