/*
 * Builds an .xlsx file row by row through libxlsxwriter, in a temporary folder of its own, and can
 * turn the finished file into a template. SetCell and SetRowBold gather one row in memory; moving
 * to a later row, or Finish, hands it to the library, after which that row can be neither changed
 * nor read back. Rows must therefore come in ascending order, while the cells within a row may
 * come in any order. The folder outlives a finished workbook, and RemoveOldWorkbookFolders clears
 * such folders away by name and age. MakeWorkbookTemplate works on the closed file alone, through
 * libzip.
 */
#include "spreadsheet/uWorkbookWriter.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>

namespace {

// MakeWorkbookTemplate searches for this text byte for byte and puts the other in its place, so it
// must match what libxlsxwriter writes.
const char *SheetContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const char *TemplateContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";

[[noreturn]] void WriteFail(const QString &path, const QString &reason)
{
    throw ESorvantaError(DataConst::CannotWriteWorkbook.arg(path, reason));
}

}  // namespace

TWorkbookWriter::TWorkbookWriter()
{
    FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorvanta-XXXXXX"));
    if (!FDir->isValid())
        WriteFail(QDir::tempPath(), FDir->errorString());
    // The finished file has to outlast this object, so the folder is removed by Discard and not by
    // QTemporaryDir.
    FDir->setAutoRemove(false);
    FPath = FDir->filePath(QStringLiteral("Book1.xlsx"));
    FTmpDir = QFile::encodeName(FDir->path());
    lxw_workbook_options options{};
    // The library's own temporary files go into the same folder, so removing the folder takes them
    // along.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = FTmpDir.data();
    options.use_zip64 = LXW_FALSE;
    FBook = workbook_new_opt(QFile::encodeName(FPath).constData(), &options);
    if (FBook)
        FSheet = workbook_add_worksheet(FBook, nullptr);
    if (FBook && FSheet) {
        FBold = workbook_add_format(FBook);
        if (FBold)
            format_set_bold(FBold);
    }
    // The destructor does not run when a constructor throws, so the half-built workbook and its
    // folder are cleared here.
    if (!FBook || !FSheet || !FBold) {
        Discard();
        WriteFail(FPath, QStringLiteral("The writer could not be set up."));
    }
}

TWorkbookWriter::~TWorkbookWriter()
{
    if (!FFinished)
        Discard();
}

// Closes the book before removing the folder, since closing still writes the workbook file into
// it. Does nothing for a part that was not set up, so the constructor can call it at any stage.
void TWorkbookWriter::Discard()
{
    if (FBook) {
        workbook_close(FBook);  // frees the writer and its temporary files
        FBook = nullptr;
    }
    if (FDir)
        QDir(FDir->path()).removeRecursively();
}

void TWorkbookWriter::CheckWritable() const
{
    if (FFinished || !FBook)
        throw ESorvantaError(DataConst::ServerNotWritable);
}

void TWorkbookWriter::CheckPlace(int row, int column) const
{
    if (row < 1 || row > DataConst::SpreadsheetMaxRows || column < 1 || column > DataConst::SpreadsheetMaxColumns)
        throw ESorvantaError(DataConst::ServerCellOutOfRange.arg(row).arg(column));
}

void TWorkbookWriter::MoveToRow(int row)
{
    // Row 0 means that nothing is pending. With row 5 pending, row 4 is refused, row 5 goes on
    // being filled, and row 8 first writes out row 5.
    if (row <= FWrittenUpTo || (FPendingRow != 0 && row < FPendingRow))
        throw ESorvantaError(DataConst::ServerRowWritten.arg(row));
    if (row != FPendingRow) {
        FlushPending();
        FPendingRow = row;
    }
}

// Hands the pending row to the library, whose rows and columns count from 0: row 1, column 1 here
// is 0, 0 there. After the first error the remaining cells are skipped.
void TWorkbookWriter::FlushPending()
{
    if (FPendingRow == 0)
        return;
    const lxw_row_t row = lxw_row_t(FPendingRow - 1);
    lxw_format *format = FPendingBold ? FBold : nullptr;
    lxw_error error = LXW_NO_ERROR;
    if (FPendingBold)
        error = worksheet_set_row(FSheet, row, LXW_DEF_ROW_HEIGHT, FBold);
    std::sort(FPendingCells.begin(), FPendingCells.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[column, text] : FPendingCells) {
        if (error != LXW_NO_ERROR)
            break;
        // An empty text leaves no cell in a plain row; in a bold row it becomes a blank cell that
        // carries the format.
        if (text.isEmpty())
            error = format ? worksheet_write_blank(FSheet, row, lxw_col_t(column - 1), format) : LXW_NO_ERROR;
        else
            error = worksheet_write_string(FSheet, row, lxw_col_t(column - 1), text.constData(), format);
    }
    // The row counts as written even after an error: the state is reset before the throw, so a
    // later call does not send the same row again.
    FWrittenUpTo = FPendingRow;
    FPendingRow = 0;
    FPendingBold = false;
    FPendingCells.clear();
    if (error != LXW_NO_ERROR)
        WriteFail(FPath, QString::fromUtf8(lxw_strerror(error)));
}

void TWorkbookWriter::SetCell(int row, int column, const QString &text)
{
    CheckWritable();
    CheckPlace(row, column);
    // Checked before MoveToRow, so a text that is too long leaves the pending row as it was. The
    // size counts UTF-16 units: a character outside the basic plane counts as two.
    if (text.size() > DataConst::SpreadsheetMaxCellChars)
        WriteFail(FPath, QStringLiteral("Cell (%1, %2) would hold %3 characters; a cell holds at most %4.")
                             .arg(row)
                             .arg(column)
                             .arg(text.size())
                             .arg(DataConst::SpreadsheetMaxCellChars));
    MoveToRow(row);
    QByteArray utf8 = text.toUtf8();
    auto it =
        std::find_if(FPendingCells.begin(), FPendingCells.end(), [column](const auto &c) { return c.first == column; });
    // Setting a cell of the pending row again replaces its text, so a column occurs at most once
    // in the list.
    if (it != FPendingCells.end())
        it->second = std::move(utf8);
    else
        FPendingCells.emplace_back(column, std::move(utf8));
    // Only rows with text count towards the used range. As rows ascend, the first one stays the
    // lowest: texts in rows 2 and 5 give FirstRow 2 and RowsCount 4.
    if (!text.isEmpty()) {
        if (FFirstRow == 0)
            FFirstRow = row;
        FLastRow = row;
    }
}

void TWorkbookWriter::SetRowBold(int row, bool bold)
{
    CheckWritable();
    CheckPlace(row, 1);
    MoveToRow(row);
    FPendingBold = bold;
}

void TWorkbookWriter::SetColumnWidth(int column, double width)
{
    CheckWritable();
    CheckPlace(1, column);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(width >= 0 && width <= 255))
        WriteFail(FPath, QStringLiteral("Column width %1 lies outside 0 to 255.").arg(width));
    const lxw_col_t col = lxw_col_t(column - 1);
    const lxw_error error = worksheet_set_column(FSheet, col, col, width, nullptr);
    if (error != LXW_NO_ERROR)
        WriteFail(FPath, QString::fromUtf8(lxw_strerror(error)));
}

// Answers from the pending row only. A row already written out throws, even if it was empty; a row
// that was skipped or not yet reached gives an empty text.
QString TWorkbookWriter::Cell(int row, int column) const
{
    if (row == FPendingRow) {
        for (const auto &[c, text] : FPendingCells)
            if (c == column)
                return QString::fromUtf8(text);
        return QString();
    }
    if (row <= FWrittenUpTo)
        throw ESorvantaError(DataConst::ServerRowNotReadable.arg(row));
    return QString();
}

QString TWorkbookWriter::Finish()
{
    // If writing the last row throws, FFinished is still false and the destructor discards the
    // workbook.
    CheckWritable();
    FlushPending();
    const lxw_error error = workbook_close(FBook);
    // workbook_close frees the book even when it fails, so the pointer is dropped before the error
    // is looked at; closing it again would free it twice.
    FBook = nullptr;
    FFinished = true;
    if (error != LXW_NO_ERROR) {
        QFile::remove(FPath);
        WriteFail(FPath, QString::fromUtf8(lxw_strerror(error)));
    }
    return FPath;
}

int RemoveOldWorkbookFolders(const QString &under, qint64 ageSeconds)
{
    // QTemporaryDir puts six characters in place of the X's.
    static const QRegularExpression own(QStringLiteral("^sorvanta-[A-Za-z0-9]{6}$"));
    // With the default age of 86400 seconds, a folder last changed 25 hours ago goes and one
    // changed 23 hours ago stays.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    int removed = 0;
    const QFileInfoList entries =
        QDir(under).entryInfoList({QStringLiteral("sorvanta-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // The name filter above is wider than the writer's pattern: it lets sorvanta-notes
        // through, which has five characters after the dash and is passed over here.
        if (!own.match(entry.fileName()).hasMatch() || entry.isSymLink() || !entry.isDir())
            continue;
#ifdef Q_OS_UNIX
        // Another user's folder of the same name is theirs.
        if (entry.ownerId() != uint(getuid()))
            continue;
#endif
        if (entry.lastModified().toUTC() >= before)
            continue;
        // A folder that could be removed only in part is not counted.
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

QString MakeWorkbookTemplate(const QString &xlsxPath)
{
    QFileInfo info(xlsxPath);
    // Only the last suffix is replaced: Book1.xlsx becomes Book1.xltx in the same folder.
    const QString target = info.dir().filePath(info.completeBaseName() + QStringLiteral(".xltx"));
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(xlsxPath).constData(), 0, &error);
    if (!zip)
        WriteFail(xlsxPath, QStringLiteral("It cannot be opened as a zip archive."));
    const char *name = "[Content_Types].xml";
    const zip_int64_t index = zip_name_locate(zip, name, 0);
    QByteArray types;
    if (index >= 0) {
        zip_stat_t st;
        zip_file_t *file = nullptr;
        // The size is known before the buffer is made, and a part of 1 MiB or more is not read.
        // Each failure here, a short read included, leaves the buffer empty for the one check
        // below.
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) == 0 && st.size < (1u << 20)
            && (file = zip_fopen_index(zip, zip_uint64_t(index), 0))) {
            types.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(file, types.data(), st.size);
            zip_fclose(file);
            if (n != zip_int64_t(st.size))
                types.clear();
        }
    }
    if (types.isEmpty() || !types.contains(SheetContentType)) {
        zip_discard(zip);
        WriteFail(xlsxPath, QStringLiteral("Its content types cannot be read."));
    }
    types.replace(SheetContentType, TemplateContentType);
    // the buffer must live until zip_close has written the archive
    zip_source_t *source = zip_source_buffer(zip, types.constData(), zip_uint64_t(types.size()), 0);
    // On success the archive takes over the source; on failure it still belongs to the caller and
    // must be freed here.
    if (!source || zip_file_replace(zip, zip_uint64_t(index), source, 0) != 0) {
        if (source)
            zip_source_free(source);
        zip_discard(zip);
        WriteFail(xlsxPath, QStringLiteral("Its content types cannot be replaced."));
    }
    // The changes reach the disk only in zip_close. When it fails the archive stays open, so the
    // reason is copied out before zip_discard frees it.
    if (zip_close(zip) != 0) {
        const QString reason = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        WriteFail(xlsxPath, reason);
    }
    // QFile::rename does not overwrite, so an earlier template of that name has to go first.
    QFile::remove(target);
    if (!QFile::rename(xlsxPath, target))
        WriteFail(target, QStringLiteral("The file cannot be renamed."));
    return target;
}
