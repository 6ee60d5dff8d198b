#include "cli/uCleanCommand.h"

#include "cli/uCleanOptions.h"
#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "filters/uCheckFilters.h"
#include "filters/uEmailFilterObj.h"
#include "filters/uFilterCatalog.h"
#include "filters/uListRun.h"
#include "filters/uSuppressionList.h"
#include "spreadsheet/uColumnRead.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "spreadsheet/uWorkbookReader.h"
#include "textfile/uTextFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QFile>
#include <QMap>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace CleanCommand {

namespace {

bool EndsWithBreak(QByteArrayView text)
{
    return !text.isEmpty() && (text.back() == '\n' || text.back() == '\r');
}

void Say(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Lines of a list text, whose lines end at CR LF, a lone CR or a lone LF: a
// last line that is empty is not a line of the list.
qsizetype LineCount(QByteArrayView text)
{
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++breaks;
    return breaks + (!text.isEmpty() && !EndsWithBreak(text) ? 1 : 0);
}

// Adds an import's text as the list does: after a text that is empty or
// ends with a break, the text and a break; else a break and the text.
void AppendImport(QByteArray &list, const QByteArray &text)
{
    const bool breakAfter = list.isEmpty() || EndsWithBreak(list);
    if (!breakAfter)
        list += '\n';
    list += text;
    if (breakAfter)
        list += '\n';
}

// A cell's text as the list keeps it: its breaks as LF, cells one after the
// other with a break between them.
void AddCell(QByteArray &to, bool &first, QByteArrayView cell)
{
    if (!first)
        to += '\n';
    first = false;
    qsizetype from = 0;
    for (qsizetype cr = cell.indexOf('\r'); cr >= 0; cr = cell.indexOf('\r', from)) {
        to.append(cell.sliced(from, cr - from));
        to.append('\n');
        from = cr + 1 < cell.size() && cell[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    to.append(cell.sliced(from));
}

bool IsNumber(const QString &text, int &number)
{
    bool ok = false;
    number = text.toInt(&ok);
    return ok && number >= 1;
}

// Which sheet and column of a CSV file or workbook the options name, by
// number or by name, checked against the file as the picker lists it.
ColumnRead::TColumnChoice ChooseColumn(const QString &fileName, TFileKind kind, const TCleanOptions &options)
{
    ColumnRead::TColumnChoice choice;
    choice.FirstRow = options.Header ? 2 : 1;
    std::unique_ptr<TSpreadsheetApp> app = CreateSpreadsheetApp();
    struct TClose
    {
        TSpreadsheetApp &App;
        ~TClose()
        {
            try {
                App.WorkBooksClose();
                App.Quit();
            } catch (...) {
            }
        }
    } close{*app};
    ColumnRead::OpenByKind(*app, fileName, kind);
    const int sheets = app->WorkSheetsCount();
    int sheet = 0;
    if (!IsNumber(options.Sheet, sheet) || sheet > sheets) {
        sheet = 0;
        for (int i = 1; i <= sheets && sheet == 0; ++i)
            if (app->WorkSheetName(i) == options.Sheet)
                sheet = i;
    }
    if (sheet == 0)
        throw ESorvantaError(DataConst::CleanNoSuchSheet.arg(TextFile::FullPath(fileName), options.Sheet));
    app->WorkSheetActivate(sheet);
    // The columns the picker lists: up to the first empty header.
    int columns = 0;
    while (columns < DataConst::PickerMaxColumns && !app->Cells(1, columns + 1).isEmpty())
        ++columns;
    int column = 0;
    if (!IsNumber(options.Column, column) || column > columns) {
        column = 0;
        for (int i = 1; i <= columns && column == 0; ++i)
            if (app->Cells(1, i) == options.Column)
                column = i;
    }
    if (column == 0)
        throw ESorvantaError(DataConst::CleanNoSuchColumn.arg(TextFile::FullPath(fileName), app->WorkSheetName(sheet),
                                                              options.Column));
    choice.Sheet = sheet;
    choice.Column = column;
    return choice;
}

// One input's text as its import would add it; null for a column without
// a cell, which an import does not add at all.
QByteArray ReadInput(const QString &input, const TCleanOptions &options)
{
    QByteArray text;
    if (input == u"-") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            throw ESorvantaError(DataConst::CannotOpenFile.arg(input, in.errorString()));
        TextFile::TTextDecoder decoder(DataConst::CleanStandardInput);
        for (;;) {
            const QByteArray bytes = in.read(1 << 20);
            if (bytes.isEmpty())
                break;
            text += decoder.FeedUtf8(bytes);
            if (text.size() > DataConst::TextFileMaxBytes)
                throw ESorvantaError(DataConst::CleanStandardInputTooLarge);
        }
        text += decoder.FinishUtf8();
        return text;
    }
    const TFileKind kind = FileKindOf(input);
    if (kind == TFileKind::Text) {
        TextFile::TTextReader reader(input);
        text.reserve(reader.Size() + 1);
        reader.Read([&](QByteArrayView piece) { text.append(piece); });
        return text;
    }
    const ColumnRead::TColumnChoice choice = ChooseColumn(input, kind, options);
    bool first = true;
    ColumnRead::ReadColumn(input, kind, choice, [&](QByteArrayView cell) { AddCell(text, first, cell); });
    return first ? QByteArray() : text;
}

// The suppression list of --filter listed, read as Delete Emails Listed In
// File reads it (a CSV file or workbook by the input options' column).
std::shared_ptr<const TSuppressionList> ReadListed(const QString &fileName, const TCleanOptions &options)
{
    auto listed = std::make_shared<TSuppressionList>();
    if (const TFileKind kind = FileKindOf(fileName); kind != TFileKind::Text) {
        const ColumnRead::TColumnChoice choice = ChooseColumn(fileName, kind, options);
        ColumnRead::ReadColumn(fileName, kind, choice, [&](QByteArrayView cell) { listed->AddUtf8(cell); });
    } else {
        TextFile::TTextReader reader(fileName);
        listed->Reserve(qsizetype(reader.Size() / 24));
        reader.Read([&](QByteArrayView piece) { listed->AddLines(piece); });
    }
    listed->FinishLines();
    return listed;
}

// What one filter removed.
struct TRemoved
{
    QString Filter;
    QByteArray Lines;  // each followed by LF
    QStringList Notes;
};

TWorkerFactory WorkerOf(const TCleanFilter &filter, const TCleanOptions &options)
{
    if (filter.Name == u"delete")
        return [include = filter.Include, exclude = filter.Exclude](TListText list) {
            return new TFilterDeleteObj(std::move(list), true, include, exclude);
        };
    if (filter.Name == u"listed") {
        std::shared_ptr<const TSuppressionList> listed = ReadListed(filter.ListedFile, options);
        if (listed->IsEmpty()) {
            Say(DataConst::ListedFileEmpty.arg(TextFile::FullPath(filter.ListedFile)) + u'\n');
            return {};
        }
        return [listed](TListText list) { return new TFilterListedObj(std::move(list), true, listed); };
    }
    if (filter.Name == u"mailboxes" && filter.Gmail)
        return [](TListText list) { return new TFilterMailboxObj(std::move(list), true, true); };
    return FilterCatalog::Make(filter.Name);
}

// Runs one filter over the list, its progress on standard error while that is
// a terminal.
void RunFilter(QByteArray &list, const TWorkerFactory &make, const QString &name, TRemoved &removed)
{
    TListRun run(std::move(list));
    QEventLoop loop;
    QObject::connect(&run, &TListRun::Finished, &loop, &QEventLoop::quit);
    const bool terminal = isatty(STDERR_FILENO);
    if (terminal)
        QObject::connect(&run, &TListRun::Progress, [&](int position, int max) {
            if (max > 0)
                Say(QStringLiteral("\r%1: %2%").arg(name).arg(qint64(position) * 100 / max));
        });
    run.Start(make, 100);
    if (run.IsRunning())
        loop.exec();
    if (terminal)
        Say(QStringLiteral("\r\033[K"));
    if (run.Failure())
        std::rethrow_exception(run.Failure());
    list = run.Text();
    removed.Lines = run.RemovedLines();
    removed.Notes = run.RemovedNotes();
}

void WriteRemoved(const QString &fileName, const std::vector<TRemoved> &removed)
{
    struct TRow
    {
        QByteArray Filter, Line, Reason;
    };
    std::vector<TRow> rows;
    for (const TRemoved &run : removed) {
        const QByteArray filter = run.Filter.toUtf8();
        qsizetype at = 0;
        for (qsizetype k = 0; at < run.Lines.size(); ++k) {
            const qsizetype end = run.Lines.indexOf('\n', at);
            rows.push_back({filter, run.Lines.mid(at, end - at), run.Notes.value(k).toUtf8()});
            at = end + 1;
        }
    }
    const QList<QByteArray> header = DataConst::CleanRemovedHeader.toUtf8().split('\t');
    TextFile::SaveTabSeparated(fileName, qsizetype(rows.size()) + 1,
                               [&](qsizetype i, std::vector<QByteArrayView> &fields) {
                                   if (i == 0) {
                                       fields.assign(header.cbegin(), header.cend());
                                       return;
                                   }
                                   const TRow &row = rows[size_t(i - 1)];
                                   fields = {row.Filter, row.Line, row.Reason};
                               });
}

// The list as Export To Excel makes its workbook (a header row, then a line a
// row), saved under `fileName` instead of handed to the desktop.
void WriteWorkbook(const QString &fileName, QByteArrayView list, qsizetype lines)
{
    QString written;
    SetWorkbookHandOff([&](const QString &path) { written = path; });
    {
        std::unique_ptr<TSpreadsheetApp> app = CreateSpreadsheetApp();
        app->WorkBooksAdd();
        app->SetCells(1, 1, DataConst::SpreadsheetHeader);
        app->SetRowBold(1, true);
        app->SetColumnWidth(1, DataConst::SpreadsheetColumnWidth);
        qsizetype at = 0;
        for (qsizetype i = 0; i < lines; ++i) {
            qsizetype end = at;
            while (end < list.size() && list[end] != '\n' && list[end] != '\r')
                ++end;
            app->SetCells(int(i + 2), 1, QString::fromUtf8(list.sliced(at, end - at)));
            at = end;
            if (at < list.size() && list[at++] == '\r' && at < list.size() && list[at] == '\n')
                ++at;
        }
        app->SetVisible(true);
        app->Quit();
    }
    SetWorkbookHandOff({});
    // The workbook was written into a private folder of its own: it moves to
    // its name through a safe save, and the folder goes.
    const auto removeFolder = qScopeGuard([&] {
        if (!written.isEmpty())
            QDir(QFileInfo(written).absolutePath()).removeRecursively();
    });
    QFile from(written);
    if (written.isEmpty() || !from.open(QIODevice::ReadOnly))
        throw ESorvantaError(DataConst::CannotCreateFile.arg(TextFile::FullPath(fileName), from.errorString()));
    QSaveFile to(fileName);
    if (!to.open(QIODevice::WriteOnly))
        throw ESorvantaError(DataConst::CannotCreateFile.arg(TextFile::FullPath(fileName), to.errorString()));
    const QByteArray bytes = from.readAll();
    if (to.write(bytes) != bytes.size() || !to.commit())
        throw ESorvantaError(DataConst::CannotCreateFile.arg(TextFile::FullPath(fileName), to.errorString()));
}

void WriteSummary(qsizetype linesIn, const std::vector<TRemoved> &removed, qsizetype linesOut)
{
    QString text = DataConst::CleanSummaryIn.arg(linesIn);
    for (const TRemoved &run : removed) {
        // Fix Domain Typos changes its lines in place; the others remove theirs.
        const QString &summary = run.Filter == u"fix-typos" ? DataConst::CleanSummaryFilterChanged
                                                             : DataConst::CleanSummaryFilter;
        text += summary.arg(run.Filter).arg(run.Lines.count('\n'));
        QMap<QString, qsizetype> reasons;
        for (const QString &note : run.Notes)
            if (!note.isEmpty())
                ++reasons[note];
        for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
            text += DataConst::CleanSummaryReason.arg(it.key()).arg(it.value());
    }
    text += DataConst::CleanSummaryOut.arg(linesOut);
    Say(text);
}

}  // namespace

int Run(const QStringList &arguments)
{
    TCleanOptions options;
    try {
        options = CleanOptions::Parse(arguments);
    } catch (const EUsageError &error) {
        Say(DataConst::CleanUsageError.arg(error.Message()) + u'\n' + DataConst::CleanUsage);
        return ExitUsage;
    }
    if (options.Help) {
        const QByteArray usage = DataConst::CleanUsage.toLocal8Bit();
        std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
        return ExitDone;
    }

    // Everything is read and filtered before anything is written, so an
    // input that cannot be read leaves no output behind.
    QByteArray list;
    std::vector<TRemoved> removed;
    qsizetype linesIn = 0;
    try {
        for (const QString &input : options.Inputs)
            if (const QByteArray text = ReadInput(input, options); !text.isNull())
                AppendImport(list, text);
        linesIn = LineCount(list);
        for (const TCleanFilter &filter : options.Filters) {
            TRemoved &run = removed.emplace_back();
            run.Filter = filter.Name;
            const TWorkerFactory make = WorkerOf(filter, options);
            // A blank list has nothing to filter, as the window says.
            if (make && LineCount(list) > 0)
                RunFilter(list, make, filter.Name, run);
        }
    } catch (const ESorvantaError &error) {
        Say(error.Message() + u'\n');
        return ExitInput;
    }

    const qsizetype linesOut = LineCount(list);
    try {
        // The removed lines first: a list sent to standard output cannot be
        // taken back when they fail.
        if (!options.Removed.isEmpty())
            WriteRemoved(options.Removed, removed);
        if (!options.Excel.isEmpty()) {
            WriteWorkbook(options.Excel, list, linesOut);
        } else if (options.Output.isEmpty()) {
            QFile out;
            if (!out.open(stdout, QIODevice::WriteOnly) || !TextFile::WriteUtf8Lines(out, list, linesOut)
                || !out.flush())
                throw ESorvantaError(DataConst::CleanCannotWriteOutput);
        } else {
            TextFile::SaveUtf8Lines(options.Output, list, linesOut);
        }
    } catch (const ESorvantaError &error) {
        Say(error.Message() + u'\n');
        return ExitOutput;
    }
    if (!options.Quiet)
        WriteSummary(linesIn, removed, linesOut);
    return ExitDone;
}

}  // namespace CleanCommand
