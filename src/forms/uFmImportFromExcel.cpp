/*
 * Lets the user pick a sheet and one of its columns from a workbook that it opens for itself. The
 * caller sets ExcelFile and FileKind before showing the dialog; showing it starts a spreadsheet
 * instance and lists the sheets, and selecting a sheet lists the headers in its first row. OK,
 * Cancel and Escape all end in done, which shuts the instance down before the dialog returns. The
 * choices live in the two lists and the check box, and are read from there afterwards as numbers
 * counted from 1.
 */
#include "forms/uFmImportFromExcel.h"

#include "common/uDataConst.h"
#include "forms/uApplication.h"
#include "forms/uFormLook.h"
#include "spreadsheet/uColumnRead.h"
#include "spreadsheet/uSpreadsheetServer.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

TFmImportFromExcel *FmImportFromExcel = nullptr;

TFmImportFromExcel::TFmImportFromExcel(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmImportFromExcel"));
    setWindowTitle(DataConst::PickerTitle);
    FormLook::SetDialogLook(this);
    setFont(FormLook::PixelFont("Arial", 12));

    Label1 = new QLabel(DataConst::PickerSheetLabel, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(DataConst::PickerColumnLabel, this);
    Label2->setObjectName(QStringLiteral("Label2"));

    auto makeList = [this](const char *name, int width, QLabel *label) {
        auto *list = new QListWidget(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setMinimumSize(width, 193);
        list->setUniformItemSizes(true);
        // With at most one item selected, the code below can take the first selected item as the
        // whole choice.
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // A screen reader names each list after the label above it.
        list->setAccessibleName(label->text());
        label->setBuddy(list);
        return list;
    };
    lbSheets = makeList("lbSheets", 193, Label1);
    lbColumns = makeList("lbColumns", 201, Label2);

    btnOK = FormLook::AddButton(this, "btnOK", DataConst::ButtonOK);
    btnCancel = FormLook::AddButton(this, "btnCancel", DataConst::ButtonCancel);
    // Enter presses OK (with its checks), wherever the focus is; Escape cancels.
    btnCancel->setAutoDefault(false);
    btnOK->setAutoDefault(false);
    btnOK->setDefault(true);

    chkIgnore1stRow = new QCheckBox(DataConst::PickerIgnoreFirstRow, this);
    chkIgnore1stRow->setObjectName(QStringLiteral("chkIgnore1stRow"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(140);
    buttons->addWidget(btnOK);
    buttons->addSpacing(21);
    buttons->addWidget(btnCancel);
    buttons->addStretch(157);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(14, 13, 21, 11);
    layout->setHorizontalSpacing(39);
    layout->setVerticalSpacing(4);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Label2, 0, 1);
    layout->addWidget(lbSheets, 1, 0);
    layout->addWidget(lbColumns, 1, 1);
    layout->addWidget(chkIgnore1stRow, 2, 0);
    layout->setRowMinimumHeight(3, 12);
    layout->addLayout(buttons, 4, 0, 1, 2);
    FormLook::FixDialogSize(this, 468, 300);

    // Tab follows the screen: the lists, the check box under them, the buttons.
    setTabOrder(lbSheets, lbColumns);
    setTabOrder(lbColumns, chkIgnore1stRow);
    setTabOrder(chkIgnore1stRow, btnOK);
    setTabOrder(btnOK, btnCancel);

    // Follows the selection rather than the mouse, so moving through the sheets with the arrow
    // keys fills the columns too.
    connect(lbSheets, &QListWidget::itemSelectionChanged, this, Guarded(this, &TFmImportFromExcel::lbSheetsClick));
    connect(btnOK, &QPushButton::clicked, this, Guarded(this, &TFmImportFromExcel::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, &TFmImportFromExcel::btnCancelClick);
}

// Defined here because the header only declares TSpreadsheetApp, and the unique_ptr needs the
// complete type to delete it.
TFmImportFromExcel::~TFmImportFromExcel() = default;

void TFmImportFromExcel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Acting on them would open the workbook again and throw away the sheet already
    // picked.
    if (!event->spontaneous())
        TApplication::RunGuarded([this] { FormShow(); });
}

void TFmImportFromExcel::FormShow()
{
    // The title tells which file the picker is for.
    setWindowTitle(DataConst::PickerTitleForFile.arg(QFileInfo(ExcelFile).fileName()));
    // Each showing gets a new instance, as done destroys the one before it.
    ExcelApp = CreateSpreadsheetApp();
    ColumnRead::OpenByKind(*ExcelApp, ExcelFile, FileKind);
    const int n = ExcelApp->WorkSheetsCount();
    lbSheets->clear();
    // Sheets are numbered from 1 and added in order, so the item in row 0 is sheet 1;
    // lbSheetsClick and SheetNumber depend on this.
    for (int i = 1; i <= n; ++i)
        lbSheets->addItem(ExcelApp->WorkSheetName(i));
}

void TFmImportFromExcel::lbSheetsClick()
{
    const QList<QListWidgetItem *> selected = lbSheets->selectedItems();
    // The signal also comes when a selection is removed, and there is no instance to ask before
    // FormShow has made one or after done has released it.
    if (selected.isEmpty() || !ExcelApp)
        return;
    // Also drops the column picked on the previous sheet, so OK asks for a new one.
    lbColumns->clear();
    // Has to precede the loop, because Cells takes only a row and a column and reads from the
    // active sheet. Picking the item in row 2 activates sheet 3.
    ExcelApp->WorkSheetActivate(lbSheets->row(selected.first()) + 1);
    // Item k stands for column k + 1: the list ends before the first empty header.
    for (int i = 1; i <= DataConst::PickerMaxColumns; ++i) {
        const QString header = ExcelApp->Cells(1, i);
        // Stopping here keeps positions and column numbers in step. With headers in columns 1, 2
        // and 4, only the first two are listed; if column 4 were added as well, it would sit in
        // row 2 and be reported as column 3.
        if (header.isEmpty())
            break;
        lbColumns->addItem(header);
    }
}

void TFmImportFromExcel::btnOKClick()
{
    if (lbColumns->selectedItems().isEmpty()) {
        QMessageBox box(QMessageBox::Critical, DataConst::HintCaption, DataConst::PleaseSelectColumn, QMessageBox::Ok,
                        this);
        box.exec();
        // The picker stays open with its lists unchanged, so the user can select a column and
        // press OK again.
        return;
    }
    accept();
}

void TFmImportFromExcel::btnCancelClick()
{
    // Closing a visible dialog rejects it, so this also passes through done.
    close();
}

void TFmImportFromExcel::done(int result)
{
    // The picker's own instance ends with it; a failure there is reported and
    // the picker closes all the same.
    TApplication::RunGuarded([this] { FormClose(); });
    // Runs even when FormClose failed, and comes before the base call so that the instance is gone
    // by the time the caller carries on.
    ExcelApp.reset();
    QDialog::done(result);
}

void TFmImportFromExcel::FormClose()
{
    // Nothing to shut down if creating the instance failed or done has already run.
    if (!ExcelApp)
        return;
    ExcelApp->WorkBooksClose();
    ExcelApp->Quit();
}

int TFmImportFromExcel::SheetNumber() const
{
    const QList<QListWidgetItem *> selected = lbSheets->selectedItems();
    // 0 means that no sheet is selected, which can't be confused with a real sheet as those start
    // at 1.
    return selected.isEmpty() ? 0 : lbSheets->row(selected.first()) + 1;
}

int TFmImportFromExcel::ColumnNumber() const
{
    const QList<QListWidgetItem *> selected = lbColumns->selectedItems();
    // The third header gives row 2 and so column 3, which is right only because the list has no
    // gaps.
    return selected.isEmpty() ? 0 : lbColumns->row(selected.first()) + 1;
}

int TFmImportFromExcel::FirstRow() const
{
    // Rows count from 1 as well, so 2 starts the import just below the header row.
    return chkIgnore1stRow->isChecked() ? 2 : 1;
}
