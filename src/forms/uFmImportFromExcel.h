#pragma once
// The spreadsheet picker: a sheet and a column of a workbook, and whether to
// skip the first row.

#include "spreadsheet/uWorkbookReader.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TSpreadsheetApp;

class TFmImportFromExcel : public QDialog
{
    Q_OBJECT
public:
    explicit TFmImportFromExcel(QWidget *parent = nullptr);
    ~TFmImportFromExcel() override;

    // What the command takes after OK.
    int SheetNumber() const;
    int ColumnNumber() const;
    int FirstRow() const;

    // The workbook's file, set by the command before it shows the picker, and
    // the picker's own server instance while it is shown.
    QString ExcelFile;
    TFileKind FileKind = TFileKind::Workbook;  // a CSV file is a workbook of one sheet
    std::unique_ptr<TSpreadsheetApp> ExcelApp;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void lbSheetsClick();
    void btnOKClick();
    void btnCancelClick();
    void FormClose();

    QListWidget *lbSheets;
    QListWidget *lbColumns;
    QLabel *Label1;
    QLabel *Label2;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QCheckBox *chkIgnore1stRow;
};

extern TFmImportFromExcel *FmImportFromExcel;
