#pragma once
// The answer of the .xls reader's child process: all that the program learns
// of an .xls file. Either a refusal (one sentence) or the workbook: its texts
// once each, then every sheet's name with its cells (or why the sheet cannot
// be read). Little-endian throughout:
//
//   "SVXA" u8 kind
//   kind 1, refused:  str reason
//   kind 0, workbook: u32 texts, each str
//                     u32 sheets, each: str name, u8 state
//                       state 1, refused:  str reason
//                       state 0, cells:    u32 count, each: u32 row, u16 column, u32 text
//   str = u32 length, UTF-8 bytes
//
// The program checks every part of it: lengths against what is left, counts
// against the caps, rows and columns within an .xls sheet, cells in strictly
// ascending order, text indexes, and every text as UTF-8.

#include "spreadsheet/uSheetData.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Built in the child, sheet after sheet. The answer's texts are one pool:
// sheets built on it (TSheetData(Texts())) refer to a text that many cells
// show, such as a shared string, by its index, so it is sent once; a sheet's
// own texts join the pool as they are sent.
class TXlsAnswerWriter
{
public:
    explicit TXlsAnswerWriter(qint64 maxBytes) : FMaxBytes(maxBytes), FTexts(std::make_shared<TStringPool>()) {}
    const std::shared_ptr<TStringPool> &Texts() const { return FTexts; }
    // Throws EWorkbookFailure (too large) when the answer would pass its cap.
    void AddSheet(const QString &name, const TSheetData &sheet);
    void AddRefusedSheet(const QString &name, const QString &reason);
    std::string Finish();
    static std::string Refusal(const QString &reason);

private:
    void CheckSize() const;

    qint64 FMaxBytes;
    std::shared_ptr<TStringPool> FTexts;
    uint32_t FSheetCount = 0;
    std::string FSheets;
};

// What the program keeps of a checked answer.
class TXlsBook
{
public:
    const QStringList &Names() const { return FNames; }
    // Why sheet `index` cannot be read; empty when it can.
    const QString &Refusal(int index) const { return FSheets[size_t(index)].Refusal; }
    std::unique_ptr<TSheetData> Sheet(int index) const;

private:
    friend TXlsBook DecodeXlsAnswer(std::string answer);
    struct TSheet
    {
        QString Refusal;
        size_t Cells = 0;  // offset of the first cell in FAnswer
        uint32_t Count = 0;
    };
    std::string FAnswer;
    QStringList FNames;
    std::vector<TSheet> FSheets;
    std::shared_ptr<TStringPool> FTexts;
};

// Checks an answer whole. Throws EWorkbookFailure with the refusal the answer
// carries, or with DataConst::XlsAnswerMalformed when it does not hold together.
TXlsBook DecodeXlsAnswer(std::string answer);

