#pragma once
// The program's own spreadsheet server: the operations that spreadsheet
// import and export ask of a spreadsheet application, on real files. Reads
// .xlsx and .xls workbooks, builds new .xlsx workbooks and hands a finished
// one to the desktop. GUI-free; the hand-off is installed by the GUI layer.
//
// Every failure, calls on a wrong state included (no workbook open, an index
// out of range, a call after Quit), throws ESorvantaError with a message for
// the user that names the file and what is wrong.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

class TSpreadsheetApp
{
public:
    virtual ~TSpreadsheetApp();
    // Opens a .xlsx or .xls workbook, recognised by its first bytes; it becomes active.
    virtual void WorkBooksOpen(const QString &fileName) = 0;
    // Opens a CSV file as a workbook of one sheet named after the file
    // (uCsvReader.h); it becomes active.
    virtual void WorkBooksOpenText(const QString &fileName) = 0;
    // A new empty workbook with one sheet ("Sheet1") becomes active.
    virtual void WorkBooksAdd() = 0;
    // Every open workbook closes; new workbooks not handed over are thrown away.
    virtual void WorkBooksClose() = 0;
    virtual int WorkSheetsCount() = 0;              // of the active workbook
    virtual QString WorkSheetName(int index) = 0;   // 1-based
    virtual void WorkSheetActivate(int index) = 0;  // 1-based; reads the sheet once
    // Active sheet, 1-based, the text a user sees; "" when empty. Outside the
    // sheet's limits (rows 1..1048576, columns 1..16384) it throws.
    virtual QString Cells(int row, int column) = 0;
    // The same text as UTF-8, without a string of its own: valid until the
    // next call on this instance. For reading a long column.
    virtual QByteArrayView CellsUtf8(int row, int column);
    // New workbooks only; rows are written in ascending order (see uWorkbookWriter.h).
    virtual void SetCells(int row, int column, const QString &text) = 0;
    // Used range of the active sheet: the rows that hold a cell with a value.
    // A sheet without values gives first row 1 and one row, as the range is then A1.
    virtual int UsedRangeFirstRow() = 0;
    virtual int UsedRangeRowsCount() = 0;
    virtual void SetRowBold(int row, bool bold) = 0;
    virtual void SetColumnWidth(int column, double width) = 0;
    // true: every new workbook not yet handed over is written to a fresh
    // file and passed to the installed hand-off; throws when none is installed.
    // false: nothing happens.
    virtual void SetVisible(bool visible) = 0;
    // Closes every workbook and ends the instance; later calls throw.
    virtual void Quit() = 0;

private:
    QByteArray FCellUtf8;  // the text CellsUtf8 last gave by default
};

// Creates an instance. On failure throws
// ESorvantaError(DataConst::ServerCreateFailed.arg(reason, DataConst::SpreadsheetProgId)).
std::unique_ptr<TSpreadsheetApp> CreateSpreadsheetApp();

// Replaces how CreateSpreadsheetApp makes instances (tests of the windows
// use it to act as if no server were available); an empty function restores
// the built-in server. A factory that throws or returns nothing makes
// CreateSpreadsheetApp fail as above.
using TSpreadsheetAppFactory = std::function<std::unique_ptr<TSpreadsheetApp>()>;
void SetSpreadsheetAppFactory(TSpreadsheetAppFactory factory);

// The hand-off of a finished new workbook to the desktop, installed by the
// GUI layer; tests install their own. Called on the calling thread, without
// waiting for whatever it starts.
using TWorkbookHandOff = std::function<void(const QString &workbookPath)>;
void SetWorkbookHandOff(TWorkbookHandOff handOff);
