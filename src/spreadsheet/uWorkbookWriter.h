#pragma once
// Writing a new workbook with libxlsxwriter in constant-memory mode: rows go
// to disk in ascending order. The writer keeps one row pending (its cells and
// its bold flag) until a later row arrives, so that the row's format, the
// column widths and its cells can be set in any order while it is pending.

#include <QString>
#include <memory>
#include <utility>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
class QTemporaryDir;

class TWorkbookWriter
{
public:
    // Creates the workbook in a fresh private folder under the system's
    // temporary folder; the folder is left in place once the workbook is finished.
    TWorkbookWriter();
    ~TWorkbookWriter();  // a workbook never finished is thrown away with its folder

    void SetCell(int row, int column, const QString &text);
    void SetRowBold(int row, bool bold);
    void SetColumnWidth(int column, double width);
    // Writes the file and returns its path. Afterwards the workbook takes no changes.
    QString Finish();
    bool Finished() const { return FFinished; }

    // Reading back what a workbook being written still holds: the pending row.
    QString Cell(int row, int column) const;
    int FirstRow() const { return FFirstRow > 0 ? FFirstRow : 1; }
    int RowsCount() const { return FFirstRow > 0 ? FLastRow - FFirstRow + 1 : 1; }
    QString FileName() const { return FPath; }

private:
    void CheckWritable() const;
    void CheckPlace(int row, int column) const;
    void MoveToRow(int row);  // writes out the pending row when `row` lies after it
    void FlushPending();
    void Discard();

    std::unique_ptr<QTemporaryDir> FDir;
    QString FPath;
    QByteArray FTmpDir;
    lxw_workbook *FBook = nullptr;
    lxw_worksheet *FSheet = nullptr;
    lxw_format *FBold = nullptr;
    int FPendingRow = 0;   // 0: no row pending
    int FWrittenUpTo = 0;  // last row written out
    bool FPendingBold = false;
    std::vector<std::pair<int, QByteArray>> FPendingCells;  // column, UTF-8 text
    int FFirstRow = 0;
    int FLastRow = 0;
    bool FFinished = false;
};

// Turns a finished .xlsx into a template workbook (.xltx), which desktop
// spreadsheet programs open as a new untitled document: renames the file and
// sets the template content type of its workbook part. Returns the new path.
QString MakeWorkbookTemplate(const QString &xlsxPath);

// The folders that earlier exports left under `under` (the system's
// temporary folder) for the spreadsheet application, once they are older
// than `ageSeconds`: removed, so that none piles up. Only this program's own
// folders (named as the writer names them, real folders, not links) go.
// Returns how many went.
int RemoveOldWorkbookFolders(const QString &under, qint64 ageSeconds = 24 * 60 * 60);
