#include "uSpreadsheetServer.h"

#include "uCsvReader.h"
#include "uWorkbookCache.h"
#include "uWorkbookReader.h"
#include "uWorkbookWriter.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "common/uFileOpen.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <new>
#include <unistd.h>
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
            book.Sheet = book.Reader->ReadSheet(book.ActiveSheet);
            book.SheetRead = book.ActiveSheet;
        }
        return *book.Sheet;
    }

    // The active workbook is the last one opened or added.
    std::vector<std::unique_ptr<TOpenWorkbook>> FBooks;
    bool FQuit = false;
    std::string FScratch;  // a number's text for CellsUtf8
};

}  // namespace

TWorkbookFormat WorkbookFormatOf(const QByteArray &firstBytes)
{
    if (firstBytes.startsWith("PK\x03\x04") || firstBytes.startsWith("PK\x05\x06"))
        return TWorkbookFormat::Xlsx;
    if (firstBytes.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return TWorkbookFormat::Xls;
    // Excel 2.x to 4.0 files are a bare record stream: a BOF record of their
    // version, then the sheet's records. It names the kind of what follows (a
    // worksheet, a chart, a macro sheet, an Excel 4.0 workbook); Excel 5 and
    // later streams, stored bare by some programs, give their version first.
    if (firstBytes.size() >= 8) {
        const auto *b = reinterpret_cast<const uchar *>(firstBytes.constData());
        const int type = b[0] | (b[1] << 8), length = b[2] | (b[3] << 8);
        const int version = b[4] | (b[5] << 8), kind = b[6] | (b[7] << 8);
        const bool knownKind = kind == 0x0005 || kind == 0x0010 || kind == 0x0020 || kind == 0x0040 || kind == 0x0100;
        if ((type == 0x0009 || type == 0x0209 || type == 0x0409) && length >= 4 && length <= 16 && knownKind)
            return TWorkbookFormat::Xls;
        if (type == 0x0809 && length >= 8 && length <= 20 && (version == 0x0500 || version == 0x0600) && knownKind)
            return TWorkbookFormat::Xls;
        // Some writers of Excel 2.x to 4.0 sheets give the first BOF the later
        // versions' id, with the 6 bytes of an Excel 3.0 or 4.0 BOF and version 0.
        if (type == 0x0809 && length >= 4 && length <= 8 && version == 0 && knownKind)
            return TWorkbookFormat::Xls;
    }
    return TWorkbookFormat::None;
}

TWorkbookFormat WorkbookFileFormat(const QString &fileName)
{
    // Only a regular file is looked into: the bytes read from a pipe would be
    // lost to whoever reads it next, and opening one waits for its writer.
    if (!QFileInfo(fileName).isFile())
        return TWorkbookFormat::None;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return TWorkbookFormat::None;
    return WorkbookFormatOf(file.read(8));
}

std::unique_ptr<TWorkbookReader> OpenWorkbookFile(const QString &fileName)
{
    // A named pipe or a device would block the first read for good: only a regular file is read.
    QString reason;
    const int fd = FileOpen::OpenRegularFile(fileName, reason);
    if (fd < 0)
        Throw(DataConst::CannotOpenFile.arg(fileName, reason));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Throw(DataConst::CannotOpenFile.arg(fileName, file.errorString()));
    }
    const QByteArray head = file.read(8);
    file.close();
    std::unique_ptr<TWorkbookReader> reader;
    switch (WorkbookFormatOf(head)) {
    case TWorkbookFormat::Xlsx:
        reader = OpenXlsxWorkbook(fileName);
        break;
    case TWorkbookFormat::Xls:
        reader = OpenXlsWorkbook(fileName);
        break;
    case TWorkbookFormat::None:
        Throw(DataConst::CannotOpenWorkbook.arg(fileName, DataConst::NotAWorkbook));
    }
    // a list of no sheets to pick from says nothing of why
    if (reader->SheetNames().isEmpty())
        Throw(DataConst::CannotOpenWorkbook.arg(fileName, DataConst::WorkbookNoSheets));
    return reader;
}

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
