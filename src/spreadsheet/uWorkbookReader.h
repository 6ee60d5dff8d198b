#pragma once
// Reading a workbook file: its worksheets' names at opening, one sheet's
// cells on demand. Both readers throw ESorvantaError with the file's name
// and what is wrong.

#include "spreadsheet/uSheetData.h"

#include <QByteArray>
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
[[noreturn]] inline void FailWorkbook(const QString &reason)
{
    throw EWorkbookFailure{reason};
}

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

// The workbook format that a file's first bytes announce: a zip container
// (.xlsx) or a compound document (.xls). OpenWorkbookFile chooses its reader
// by it; whether the rest of the file is a readable workbook is not checked.
enum class TWorkbookFormat { None, Xlsx, Xls };
TWorkbookFormat WorkbookFormatOf(const QByteArray &firstBytes);
// The same for a file; None when it is not a regular file (a pipe, a
// folder) or cannot be read.
TWorkbookFormat WorkbookFileFormat(const QString &fileName);

// What a file of addresses is, for every command that takes one (files given
// on the command line or dropped, Delete Emails Listed In File, the picker):
// a workbook by its first bytes, whatever its name; else a CSV file by its
// name (.csv, .tsv, in any case); else a text file of one entry a line.
enum class TFileKind { Text, Csv, Workbook };
TFileKind FileKindOf(const QString &fileName);

std::unique_ptr<TWorkbookReader> OpenXlsxWorkbook(const QString &fileName);
std::unique_ptr<TWorkbookReader> OpenXlsWorkbook(const QString &fileName);
