#include "uCsvReader.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "textfile/uTextFile.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr char Candidates[] = {',', ';', '\t', '|'};
constexpr int SampleRecords = 20;

// The CSV text of one file, given as UTF-8 piece by piece, into a sheet. The
// first pieces are held until the delimiter can be found from them.
class TCsvBuilder
{
public:
    explicit TCsvBuilder(QString path) : FPath(std::move(path)), FSheet(std::make_unique<TSheetData>()) {}

    // Room for the cells of a file of so many bytes, set aside at once so that
    // the cells are never copied as they grow: a cell with a value takes two
    // bytes at least, its own and a delimiter's, and the texts of a UTF-8 file
    // no more than the file (those of a UTF-16 file may grow past it). Room
    // never written costs nothing.
    void Reserve(qint64 bytes)
    {
        const qint64 cells = std::min<qint64>(bytes / 2 + 1, DataConst::SpreadsheetMaxCells);
        FSheet->Reserve(cells);
        FSheet->ReserveText(bytes, cells);
    }

    void Feed(QByteArrayView utf8)
    {
        if (FDelimiter) {
            Parse(utf8.data(), utf8.size());
            return;
        }
        FHead.append(utf8.data(), utf8.size());
        if (FHead.size() >= CsvDelimiterSampleBytes)
            StartParsing(false);
    }

    // endedAtNul: the decoder met a U+0000 right after the text it gave.
    std::unique_ptr<TSheetData> Finish(bool endedAtNul)
    {
        if (!FDelimiter)
            StartParsing(true);
        if (endedAtNul)
            Fail(FLine, DataConst::CsvBinary);
        switch (FState) {
        case TState::StartRecord:
            break;
        case TState::InQuoted:
            Fail(FQuoteLine, DataConst::CsvUnclosedQuote);
        case TState::StartField:
        case TState::InField:
        case TState::QuoteInQuoted:
            // The last record without a break of its own.
            EndField();
            break;
        }
        FSheet->Finish();
        return std::move(FSheet);
    }

private:
    enum class TState { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };

    void StartParsing(bool complete)
    {
        FDelimiter = CsvDelimiterOf(FHead, complete);
        std::string head;
        head.swap(FHead);
        Parse(head.data(), qsizetype(head.size()));
    }

    [[noreturn]] void Fail(qint64 line, const QString &reason) const
    {
        throw ESorvantaError(DataConst::CsvCannotRead.arg(FPath).arg(line).arg(reason));
    }

    void StartRecord()
    {
        if (++FRow > DataConst::SpreadsheetMaxRows)
            Fail(FLine, DataConst::CsvTooManyRows);
        FColumn = 0;
        StartField();
    }

    void StartField()
    {
        if (++FColumn > DataConst::SpreadsheetMaxColumns)
            Fail(FLine, DataConst::CsvTooManyFields);
        FField.clear();
        FState = TState::StartField;
    }

    void Append(const char *from, const char *to)
    {
        FField.append(from, size_t(to - from));
        // A UTF-16 code unit takes three UTF-8 bytes at most: past three times
        // the cap the field is too long whatever it holds.
        if (qint64(FField.size()) > 3 * qint64(DataConst::SpreadsheetMaxCellChars))
            Fail(FLine, DataConst::CsvFieldTooLong);
    }

    void EndField()
    {
        if (FField.empty())
            return;
        if (qint64(FField.size()) > DataConst::SpreadsheetMaxCellChars) {
            // Code units of UTF-16: one per byte that starts a sequence, two for a four-byte one.
            qint64 units = 0;
            for (const char c : FField) {
                const auto b = uchar(c);
                units += (b & 0xC0) != 0x80 ? 1 : 0;
                units += b >= 0xF0 ? 1 : 0;
            }
            if (units > DataConst::SpreadsheetMaxCellChars)
                Fail(FLine, DataConst::CsvFieldTooLong);
        }
        if (!FSheet->AddText(FRow, FColumn, FField))
            Fail(FLine, DataConst::CsvTooManyCells);
    }

    // A break outside quotes ends the record; CR LF is one break.
    void EndRecord() { FState = TState::StartRecord; }

    void Parse(const char *s, qsizetype n)
    {
        const char *p = s, *end = s + n;
        const char delimiter = FDelimiter;
        while (p < end) {
            const char c = *p;
            // The LF of a CR LF; the line was counted at the CR.
            if (FAfterCr) {
                FAfterCr = false;
                if (c == '\n') {
                    ++p;
                    continue;
                }
            }
            switch (FState) {
            case TState::StartRecord:
                if (c == '\r' || c == '\n') {
                    // A blank line: a record without fields.
                    ++FRow;
                    Break(c);
                    ++p;
                    continue;
                }
                StartRecord();
                [[fallthrough]];
            case TState::StartField:
                if (c == '"') {
                    FState = TState::InQuoted;
                    FQuoteLine = FLine;
                    ++p;
                } else if (c == delimiter) {
                    StartField();
                    ++p;
                } else if (c == '\r' || c == '\n') {
                    EndRecord();
                    Break(c);
                    ++p;
                } else {
                    FState = TState::InField;
                }
                continue;
            case TState::InField: {
                // Up to the delimiter or the break; a quote here is a character.
                const char *q = p;
                while (q < end && *q != delimiter && *q != '\r' && *q != '\n')
                    ++q;
                Append(p, q);
                p = q;
                if (p == end)
                    continue;
                EndField();
                if (*p == delimiter) {
                    StartField();
                } else {
                    EndRecord();
                    Break(*p);
                }
                ++p;
                continue;
            }
            case TState::InQuoted: {
                // Up to the next quote, counting the lines the field spans.
                const char *q = p;
                while (q < end && *q != '"') {
                    if (*q == '\n') {
                        if (!(q > p ? q[-1] == '\r' : FQuotedAfterCr))
                            ++FLine;
                    } else if (*q == '\r') {
                        ++FLine;
                    }
                    ++q;
                }
                if (q > p)
                    FQuotedAfterCr = q[-1] == '\r';
                Append(p, q);
                p = q;
                if (p < end) {
                    FState = TState::QuoteInQuoted;
                    FQuotedAfterCr = false;
                    ++p;
                }
                continue;
            }
            case TState::QuoteInQuoted:
                if (c == '"') {
                    // A doubled quote is one quote of the text.
                    Append(p, p + 1);
                    FState = TState::InQuoted;
                } else if (c == delimiter) {
                    EndField();
                    StartField();
                } else if (c == '\r' || c == '\n') {
                    EndField();
                    EndRecord();
                    Break(c);
                } else {
                    // Text after the closing quote joins the field, as Python reads it.
                    FState = TState::InField;
                    continue;
                }
                ++p;
                continue;
            }
        }
    }

    // A line break outside quotes.
    void Break(char c)
    {
        ++FLine;
        FAfterCr = c == '\r';
    }

    QString FPath;
    std::unique_ptr<TSheetData> FSheet;
    std::string FHead;  // the text before the delimiter is known
    char FDelimiter = 0;
    TState FState = TState::StartRecord;
    std::string FField;
    int FRow = 0;
    int FColumn = 0;
    qint64 FLine = 1;       // of the text parsed so far, from 1
    qint64 FQuoteLine = 0;  // where the open quoted field began
    bool FAfterCr = false;
    bool FQuotedAfterCr = false;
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
        TCsvBuilder builder(TextFile::FullPath(fileName));
        builder.Reserve(reader.Size());
        const bool endedAtNul = reader.ReadAsWritten([&](QByteArrayView utf8) { builder.Feed(utf8); });
        return builder.Finish(endedAtNul);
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
    TCsvBuilder builder(fileName);
    builder.Feed(decoder.FeedUtf8(bytes));
    builder.Feed(decoder.FinishUtf8());
    return builder.Finish(decoder.EndedAtNul());
}
