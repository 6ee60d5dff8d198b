#pragma once
// The main window: the address list, the command list with its menu bar and
// tool bar, the status bar count, and every command handler. A filter run
// itself is a TFilterRun (uFilterRun.h).

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QMenuBar;
class QTabWidget;
class QToolBar;
class QWidget;
class TAddressList;
class TFilterRun;
class TTextArea;
enum class TFileKind;

class TFmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFmMain(QWidget *parent = nullptr);
    ~TFmMain() override;

    TAddressList *AddressList() const { return FAddressList.get(); }
    // The file dialogs of the file commands (each remembers its last file).
    QFileDialog *ImportFromTextDialog() const { return FdlgImportFromText; }
    QFileDialog *ImportFromExcelDialog() const { return FdlgImportFromExcel; }
    QFileDialog *ExportToTextDialog() const { return FdlgExportToText; }
    QFileDialog *ImportFromCsvDialog() const { return FdlgImportFromCsv; }
    QFileDialog *DeleteListedDialog() const { return FdlgDeleteListed; }
    // Whether a filter of any kind is running.
    bool IsFilterRunning() const;

    // Commands; a file command's Execute shows its dialog and runs its Accept.
    void actImportFromTextExecute();
    void actImportFromExcelExecute();
    void actExportToTextExecute();
    void actImportFromTextAccept();
    void actImportFromExcelAccept();
    // What the two import accepts do with their dialog's file, for a file
    // that came from elsewhere (the command line, a drop).
    void ImportFromTextFile(const QString &fileName);
    void ImportFromExcelFile(const QString &fileName);
    void actFilterInvalidExecute();
    void actFilterDuplicateExecute();
    void actExportToTextAccept();
    void actExportToExcelExecute();
    void actHomePageExecute();
    void actAboutExecute();
    void actExitExecute();
    void actClearExecute();
    void actDeleteEmailsExecute();
    void actFilterMalformedExecute();
    void actExtractEmailsExecute();
    // Import From CSV: a column of a CSV file through the spreadsheet picker.
    void actImportFromCsvExecute();
    void actImportFromCsvAccept();
    void ImportFromCsvFile(const QString &fileName);
    // Delete Emails Listed In File: the file's entries read (a workbook's or
    // a CSV file's column through the picker), then the filter run.
    void actDeleteListedExecute();
    void actDeleteListedAccept();
    // Filter Dead Domains: the question how many domains go to the DNS
    // server, then the filter run.
    void actFilterDeadDomainsExecute();
    // Check Addresses: role accounts, disposable and look-alike domains,
    // domain typos fixed in place, duplicates by mailbox (after a dialog).
    void actFilterRoleAccountsExecute();
    void actFilterDisposableDomainsExecute();
    void actFilterLookalikeDomainsExecute();
    void actFixDomainTyposExecute();
    void actFilterDuplicateMailboxesExecute();
    // Undo and Redo of the list's changes, whole steps (a run, Clear, an
    // import, the user's own edits).
    void actUndoExecute();
    void actRedoExecute();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateActions();
    void CreateMenuBar();
    void CreateToolBar();
    void CreatePage();
    void CreateStatusBar();
    void CreateFileDialogs();
    void CreateFilterRuns();
    QAction *AddCommand(const char *name, const char *category, const QString &caption, const QString &hint,
                        int imageIndex, void (TFmMain::*handler)());
    void RunFileCommand(QFileDialog *dialog, void (TFmMain::*accept)());

    void mmoEmailsChange();
    bool FormCloseQuery();
    // Stops every filter run still under way; when the window closes or goes.
    void EndRuns();
    void UpdateEmailCount();
    void UpdateUndoCommands();
    bool IsExcelInstalled();
    void SetBarsEnabled(bool enabled);
    // A filter command's checks before a run: refused without a word while
    // the same kind runs, with "Email list is blank." on a blank list.
    bool MayStart(const TFilterRun &run);
    // The picker for a column of a workbook or a CSV file (as `kind` says),
    // then the column's cells as ColumnRead::ReadColumn gives them to
    // `keep`; false when the picker was cancelled. Returns the cells' UTF-8
    // length with a break after each in `bytes`.
    bool ReadPickedColumn(const QString &fileName, TFileKind kind, const std::function<void(QByteArrayView)> &keep,
                          qint64 &bytes);
    void ImportColumnFile(const QString &fileName, TFileKind kind);

    QMenuBar *ActionMainMenuBar1;
    QToolBar *ActionToolBar1;
    QAction *actImportFromText;
    QAction *actImportFromExcel;
    QAction *actFilterInvalid;
    QAction *actFilterDuplicate;
    QAction *actExportToText;
    QAction *actAbout;
    QAction *actHomePage;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QAction *actExit;
    TTextArea *mmoEmails;
    QAction *actClear;
    QAction *actExportToExcel;
    QAction *actDeleteEmails;
    QAction *actFilterMalformed;
    QAction *actExtractEmails;
    QLabel *StatusBar1Panel0;
    QAction *actImportFromCsv;
    QAction *actDeleteListed;
    QAction *actFilterDeadDomains;
    QAction *actFilterRoleAccounts;
    QAction *actFilterDisposableDomains;
    QAction *actFilterLookalikeDomains;
    QAction *actFixDomainTypos;
    QAction *actFilterDuplicateMailboxes;
    QAction *actUndo;
    QAction *actRedo;

    std::unique_ptr<TAddressList> FAddressList;
    QFileDialog *FdlgImportFromText = nullptr;
    QFileDialog *FdlgImportFromExcel = nullptr;
    QFileDialog *FdlgExportToText = nullptr;
    QFileDialog *FdlgImportFromCsv = nullptr;
    QFileDialog *FdlgDeleteListed = nullptr;

    // The filters, one run each.
    TFilterRun *FInvalidRun = nullptr;
    TFilterRun *FDuplicateRun = nullptr;
    TFilterRun *FDeleteRun = nullptr;
    TFilterRun *FMalformedRun = nullptr;
    TFilterRun *FExtractRun = nullptr;
    TFilterRun *FListedRun = nullptr;
    TFilterRun *FDeadDomainsRun = nullptr;
    bool FCountingDomains = false;  // Filter Dead Domains counts the list's domains before its question
    TFilterRun *FRoleAccountsRun = nullptr;
    TFilterRun *FDisposableDomainsRun = nullptr;
    TFilterRun *FLookalikeDomainsRun = nullptr;
    TFilterRun *FDomainTyposRun = nullptr;
    TFilterRun *FDuplicateMailboxesRun = nullptr;
};

extern TFmMain *FmMain;
