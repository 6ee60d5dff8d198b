#pragma once
// The last workbook a server instance closed, kept for the next instance that
// opens the same unchanged file: Import From Excel's picker opens the file and
// reads the picked sheet, then the import's own instance opens it again and
// reads the same sheet. Kept, the file is opened and parsed once per import.
//
// One workbook at most is kept, process-wide. An instance that takes it owns
// it and does not give it back, so a parsed sheet is held between the picker
// and the import, not after the import. A file is the same unchanged file
// while its device, inode, size, modification and status change times are.

#include "spreadsheet/uSheetData.h"
#include "spreadsheet/uWorkbookReader.h"

#include <QString>
#include <memory>

struct TFileStamp
{
    bool Valid = false;
    unsigned long long Device = 0, Inode = 0;
    long long Size = 0, Modified = 0, Changed = 0;  // times in nanoseconds
    bool operator==(const TFileStamp &) const = default;
};

// The stamp of a regular file; not Valid for anything else.
TFileStamp FileStampOf(const QString &fileName);

struct TCachedWorkbook
{
    QString FileName;
    TFileStamp Stamp;
    std::unique_ptr<TWorkbookReader> Reader;
    int SheetIndex = -1;  // 0-based; which sheet Sheet holds
    std::unique_ptr<TSheetData> Sheet;
    bool Csv = false;  // read as a CSV file, not as a workbook
};

// Keeps `book` (of a Valid stamp) in place of whatever was kept.
void KeepClosedWorkbook(TCachedWorkbook book);
// The kept workbook when it is of `fileName` with this stamp, read the same
// way (as CSV or not); empty else. Either way nothing is kept afterwards:
// opening another file lets the last one go.
TCachedWorkbook TakeKeptWorkbook(const QString &fileName, const TFileStamp &stamp, bool csv = false);
