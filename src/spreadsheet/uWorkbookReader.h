#pragma once
// Reading a workbook file: its worksheets' names at opening, one sheet's
// cells on demand. Both readers throw ESorvantaError with the file's name
// and what is wrong.

#include "uSheetData.h"

#include <QString>
#include <QStringList>
#include <memory>

// Why a workbook cannot be read: one sentence for the user, which the
// readers' entry points put after the file's (and sheet's) name. Both
// readers throw it inside; it never leaves them.
struct EWorkbookFailure
{
    QString Reason;
};
[[noreturn]] inline void FailWorkbook(const QString &reason) { throw EWorkbookFailure{reason}; }

class TWorkbookReader
{
public:
    virtual ~TWorkbookReader() = default;
    virtual const QStringList &SheetNames() const = 0;
    // index from 0; the whole sheet is read into a compact store
    virtual std::unique_ptr<TSheetData> ReadSheet(int index) = 0;
};

// Opens `fileName`, recognising .xlsx and .xls by their first bytes.
std::unique_ptr<TWorkbookReader> OpenWorkbookFile(const QString &fileName);

std::unique_ptr<TWorkbookReader> OpenXlsxWorkbook(const QString &fileName);
std::unique_ptr<TWorkbookReader> OpenXlsWorkbook(const QString &fileName);
