#include "spreadsheet/uSpreadsheetServer.h"

#include "spreadsheet/uCsvReader.h"
#include "spreadsheet/uWorkbookCache.h"
#include "spreadsheet/uWorkbookReader.h"
#include "spreadsheet/uWorkbookWriter.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"

#include <mutex>
#include <new>
#include <vector>

TSpreadsheetApp::~TSpreadsheetApp() = default;

QByteArrayView TSpreadsheetApp::CellsUtf8(int row, int column)
{
    FCellUtf8 = Cells(row, column).toUtf8();
    return FCellUtf8;
}

namespace {

std::mutex GlobalsLock;
TWorkbookHandOff GlobalHandOff;
TSpreadsheetAppFactory GlobalFactory;

[[noreturn]] void Throw(const QString &message)
{
    throw ESorvantaError(message);
}

// One open workbook: a file being read, or a new one being written.
struct TOpenWorkbook
{
    std::unique_ptr<TWorkbookReader> Reader;
    std::unique_ptr<TWorkbookWriter> Writer;
    int ActiveSheet = 0;                // 0-based
    std::unique_ptr<TSheetData> Sheet;  // the active sheet's cells, read once
    int SheetRead = -1;                 // which sheet Sheet holds
    QString FileName;
    TFileStamp Stamp;   // of the file as it was opened
    bool Kept = false;  // taken from the kept workbook (uWorkbookCache.h)
    bool Csv = false;   // opened as a CSV file
};

const QString NewSheetName = QStringLiteral("Sheet1");

class TSpreadsheetServer final : public TSpreadsheetApp
{
public:
    void WorkBooksOpen(const QString &fileName) override { Open(fileName, false); }
    void WorkBooksOpenText(const QString &fileName) override { Open(fileName, true); }

    void Open(const QString &fileName, bool csv)
    {
        CheckRunning();
        auto book = std::make_unique<TOpenWorkbook>();
        // The stamp is taken before the file is read: a change while it is read
        // makes the kept copy a stranger to the next look.
        book->FileName = fileName;
        book->Stamp = FileStampOf(fileName);
        book->Csv = csv;
        TCachedWorkbook kept = TakeKeptWorkbook(fileName, book->Stamp, csv);
        if (kept.Reader) {
            book->Reader = std::move(kept.Reader);
            book->Sheet = std::move(kept.Sheet);
            book->SheetRead = kept.SheetIndex;
            book->Kept = true;
        } else {
            book->Reader = csv ? OpenCsvWorkbook(fileName) : OpenWorkbookFile(fileName);
        }
        FBooks.push_back(std::move(book));
    }

    void WorkBooksAdd() override
    {
        CheckRunning();
        auto book = std::make_unique<TOpenWorkbook>();
        book->Writer = std::make_unique<TWorkbookWriter>();
        FBooks.push_back(std::move(book));
    }

    void WorkBooksClose() override
    {
        CheckRunning();
        CloseAll();
    }

    int WorkSheetsCount() override
    {
        TOpenWorkbook &book = Active();
        return book.Reader ? int(book.Reader->SheetNames().size()) : 1;
    }

    QString WorkSheetName(int index) override
    {
        TOpenWorkbook &book = Active();
        CheckSheetIndex(book, index);
        return book.Reader ? book.Reader->SheetNames()[index - 1] : NewSheetName;
    }

    void WorkSheetActivate(int index) override
    {
        TOpenWorkbook &book = Active();
        CheckSheetIndex(book, index);
        book.ActiveSheet = index - 1;
        if (book.Reader)
            LoadSheet(book);
    }

    QString Cells(int row, int column) override
    {
        TOpenWorkbook &book = Active();
        if (row < 1 || row > DataConst::SpreadsheetMaxRows || column < 1 || column > DataConst::SpreadsheetMaxColumns)
            Throw(DataConst::ServerCellOutOfRange.arg(row).arg(column));
        if (book.Writer)
            return book.Writer->Cell(row, column);
        return LoadSheet(book).Cell(row, column);
    }

    QByteArrayView CellsUtf8(int row, int column) override
    {
        TOpenWorkbook &book = Active();
        if (book.Writer || row < 1 || row > DataConst::SpreadsheetMaxRows || column < 1
            || column > DataConst::SpreadsheetMaxColumns)
            return TSpreadsheetApp::CellsUtf8(row, column);
        const std::string_view text = LoadSheet(book).CellUtf8(row, column, FScratch);
        return QByteArrayView(text.data(), qsizetype(text.size()));
    }

    void SetCells(int row, int column, const QString &text) override { Writer().SetCell(row, column, text); }

    int UsedRangeFirstRow() override
    {
        TOpenWorkbook &book = Active();
        return book.Writer ? book.Writer->FirstRow() : LoadSheet(book).FirstRow();
    }

    int UsedRangeRowsCount() override
    {
        TOpenWorkbook &book = Active();
        return book.Writer ? book.Writer->RowsCount() : LoadSheet(book).RowsCount();
    }

    void SetRowBold(int row, bool bold) override { Writer().SetRowBold(row, bold); }
    void SetColumnWidth(int column, double width) override { Writer().SetColumnWidth(column, width); }

    void SetVisible(bool visible) override
    {
        CheckRunning();
        if (!visible)
            return;
        TWorkbookHandOff handOff;
        {
            std::lock_guard lock(GlobalsLock);
            handOff = GlobalHandOff;
        }
        if (!handOff)
            Throw(DataConst::ServerNoHandOff);
        for (auto &book : FBooks)
            if (book->Writer && !book->Writer->Finished())
                handOff(book->Writer->Finish());
    }

    void Quit() override
    {
        CheckRunning();
        CloseAll();
        FQuit = true;
    }

private:
    // The last workbook read that was not taken from the kept one is kept for
    // the next instance (the import after its picker); the rest closes.
    void CloseAll()
    {
        for (auto it = FBooks.rbegin(); it != FBooks.rend(); ++it) {
            TOpenWorkbook &book = **it;
            if (book.Reader && !book.Kept) {
                KeepClosedWorkbook({book.FileName, book.Stamp, std::move(book.Reader), book.Sheet ? book.SheetRead : -1,
                                    std::move(book.Sheet), book.Csv});
                break;
            }
        }
        FBooks.clear();
    }

    void CheckRunning() const
    {
        if (FQuit)
            Throw(DataConst::ServerHasQuit);
    }

    TOpenWorkbook &Active()
    {
        CheckRunning();
        if (FBooks.empty())
            Throw(DataConst::ServerNoWorkbook);
        return *FBooks.back();
    }

    TWorkbookWriter &Writer()
    {
        TOpenWorkbook &book = Active();
        if (!book.Writer)
            Throw(DataConst::ServerNotWritable);
        return *book.Writer;
    }

    void CheckSheetIndex(TOpenWorkbook &book, int index)
    {
        const int count = book.Reader ? int(book.Reader->SheetNames().size()) : 1;
        if (index < 1 || index > count)
            Throw(DataConst::ServerIndexOutOfRange.arg(index).arg(count));
    }

    const TSheetData &LoadSheet(TOpenWorkbook &book)
    {
        if (book.SheetRead != book.ActiveSheet || !book.Sheet) {
            if (book.Reader->SheetNames().isEmpty())
                Throw(DataConst::ServerIndexOutOfRange.arg(1).arg(0));
            book.Sheet.reset();  // free the previous sheet before reading the next
            book.SheetRead = -1;
            FollowChangedFile(book);
            try {
                book.Sheet = book.Reader->ReadSheet(book.ActiveSheet);
            } catch (const ESorvantaError &) {
                // A file written over while it is read reads as damaged.
                if (!(FileStampOf(book.FileName) == book.Stamp))
                    Throw(DataConst::CannotReadSheet.arg(book.FileName, book.Reader->SheetNames()[book.ActiveSheet],
                                                         DataConst::WorkbookChangedWhileOpen));
                throw;
            }
            book.SheetRead = book.ActiveSheet;
        }
        return *book.Sheet;
    }

    // A reader reads its parts from the file as it was opened, when they are
    // asked for: a file written over since (in place, even with its time put
    // back) would give it parts of another file, which read as damaged. Such
    // a file, or one replaced by another, is opened again and read as it is
    // now, as long as it still has the same sheets; else the sheets shown no
    // longer tell what would be read.
    void FollowChangedFile(TOpenWorkbook &book)
    {
        const TFileStamp now = FileStampOf(book.FileName);
        if (now == book.Stamp)
            return;
        const QString sheet = book.Reader->SheetNames()[book.ActiveSheet];
        std::unique_ptr<TWorkbookReader> reader;
        try {
            reader = book.Csv ? OpenCsvWorkbook(book.FileName) : OpenWorkbookFile(book.FileName);
        } catch (const ESorvantaError &) {
            reader.reset();
        }
        if (!reader || reader->SheetNames() != book.Reader->SheetNames())
            Throw(DataConst::CannotReadSheet.arg(book.FileName, sheet, DataConst::WorkbookChangedWhileOpen));
        book.Reader = std::move(reader);
        book.Stamp = now;
        book.Kept = false;
    }

    // The active workbook is the last one opened or added.
    std::vector<std::unique_ptr<TOpenWorkbook>> FBooks;
    bool FQuit = false;
    std::string FScratch;  // a number's text for CellsUtf8
};

}  // namespace

std::unique_ptr<TSpreadsheetApp> CreateSpreadsheetApp()
{
    TSpreadsheetAppFactory factory;
    {
        std::lock_guard lock(GlobalsLock);
        factory = GlobalFactory;
    }
    std::unique_ptr<TSpreadsheetApp> app;
    try {
        app = factory ? factory() : std::make_unique<TSpreadsheetServer>();
    } catch (const ESorvantaError &e) {
        Throw(DataConst::ServerCreateFailed.arg(e.Message(), DataConst::SpreadsheetProgId));
    } catch (const std::bad_alloc &) {
        Throw(DataConst::ServerCreateFailed.arg(DataConst::ServerOutOfMemory, DataConst::SpreadsheetProgId));
    } catch (const std::exception &e) {
        Throw(DataConst::ServerCreateFailed.arg(QString::fromUtf8(e.what()), DataConst::SpreadsheetProgId));
    }
    if (!app)
        Throw(DataConst::ServerCreateFailed.arg(DataConst::ServerNotAvailable, DataConst::SpreadsheetProgId));
    return app;
}

void SetSpreadsheetAppFactory(TSpreadsheetAppFactory factory)
{
    std::lock_guard lock(GlobalsLock);
    GlobalFactory = std::move(factory);
}

void SetWorkbookHandOff(TWorkbookHandOff handOff)
{
    std::lock_guard lock(GlobalsLock);
    GlobalHandOff = std::move(handOff);
}
