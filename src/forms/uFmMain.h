#pragma once
// The main window: the address list, the command list with its menu bar and
// tool bar, the status bar count, and every command handler.

#include "common/uDataType.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QMenuBar;
class TTextArea;
class QTabWidget;
class QToolBar;
class QWidget;
class TAddressList;
class TFilterBaseObj;
class TFilterDeleteObj;
class TFilterDuplicateObj;
class TFilterInValidObj;

class TFmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFmMain(QWidget *parent = nullptr);
    ~TFmMain() override;

    TAddressList *AddressList() const { return FAddressList.get(); }
    // The file dialogs of the three file commands (each remembers its last file).
    QFileDialog *ImportFromTextDialog() const { return FdlgImportFromText; }
    QFileDialog *ImportFromExcelDialog() const { return FdlgImportFromExcel; }
    QFileDialog *ExportToTextDialog() const { return FdlgExportToText; }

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

    void mmoEmailsChange();
    bool FormCloseQuery();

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
    QLabel *StatusBar1Panel0;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateActions();
    void CreateMenuBar();
    void CreateToolBar();
    void CreatePage();
    void CreateStatusBar();
    void CreateFileDialogs();
    QAction *AddCommand(const char *name, const char *category, const QString &caption,
                        const QString &hint, int imageIndex, void (TFmMain::*handler)());
    void RunFileCommand(QFileDialog *dialog, void (TFmMain::*accept)());

    void UpdateEmailCount();
    bool IsExcelInstalled();

    void SetBarsEnabled(bool enabled);
    // A filter command's blank test: "Email list is blank." and true when it refuses.
    bool RefuseBlankList();
    // Steps shared by the three filter commands once a run is decided.
    void StartFilter(bool &running, const std::function<TFilterBaseObj *(const TStringList &)> &create,
                     void (TFmMain::*exportEmail)(int, const QString &),
                     void (TFmMain::*exportList)(const TStringList &),
                     void (TFmMain::*terminate)(TFilterBaseObj *), const QString &label);
    void DeleteReportedLine(int telIndex);
    void ShowRemovedLines(const TStringList &EmailList, const QString &title);
    void EndFilterRun(bool &running);

    void FilterInValidObjExportInvalidEmail(int telIndex, const QString &tel);
    void FilterInValidObjExportInvalidEmailList(const TStringList &EmailList);
    void FilterInValidObjTerminate(TFilterBaseObj *Sender);
    void FilterDuplicateObjExportInvalidEmail(int telIndex, const QString &tel);
    void FilterDuplicateObjExportInvalidEmailList(const TStringList &EmailList);
    void FilterDuplicateObjTerminate(TFilterBaseObj *Sender);
    void FilterDeleteObjExportInvalidEmail(int telIndex, const QString &tel);
    void FilterDeleteObjExportInvalidEmailList(const TStringList &EmailList);
    void FilterDeleteObjTerminate(TFilterBaseObj *Sender);

    std::unique_ptr<TAddressList> FAddressList;
    QFileDialog *FdlgImportFromText = nullptr;
    QFileDialog *FdlgImportFromExcel = nullptr;
    QFileDialog *FdlgExportToText = nullptr;

    bool IsInvalidObjRun = false;
    TFilterInValidObj *FilterInValidObj = nullptr;
    bool IsDuplicateObjRun = false;
    TFilterDuplicateObj *FilterDuplicateObj = nullptr;
    bool IsDeleteObjRun = false;
    TFilterDeleteObj *FilterDeleteObj = nullptr;

public:
    // What a test may look at.
    bool IsFilterRunning() const { return IsInvalidObjRun || IsDuplicateObjRun || IsDeleteObjRun; }
};

extern TFmMain *FmMain;
