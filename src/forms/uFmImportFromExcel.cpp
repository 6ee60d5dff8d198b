#include "forms/uFmImportFromExcel.h"

#include "common/uDataConst.h"
#include "forms/uApplication.h"
#include "forms/uFormLook.h"
#include "spreadsheet/uSpreadsheetServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

TFmImportFromExcel *FmImportFromExcel = nullptr;

TFmImportFromExcel::TFmImportFromExcel(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmImportFromExcel"));
    setWindowTitle(QStringLiteral("Import Emails From Excel"));
    FormLook::SetDialogLook(this, 468, 300);
    setFont(FormLook::PixelFont("Arial", 12));

    Label1 = new QLabel(QStringLiteral("Select Sheet"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(14, 13, 90, 15);
    Label2 = new QLabel(QStringLiteral("Select Column"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(246, 13, 100, 15);

    auto makeList = [this](const char *name, int left, int width) {
        auto *list = new QListWidget(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setGeometry(left, 32, width, 193);
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    };
    lbSheets = makeList("lbSheets", 14, 193);
    lbColumns = makeList("lbColumns", 246, 201);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(140, 264, 75, 25);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(236, 264, 75, 25);
    for (QPushButton *button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    chkIgnore1stRow = new QCheckBox(QStringLiteral("Ignore the first row"), this);
    chkIgnore1stRow->setObjectName(QStringLiteral("chkIgnore1stRow"));
    chkIgnore1stRow->setGeometry(14, 231, 204, 17);

    setTabOrder(lbSheets, lbColumns);
    setTabOrder(lbColumns, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, chkIgnore1stRow);

    connect(lbSheets, &QListWidget::itemSelectionChanged, this, Guarded(this, &TFmImportFromExcel::lbSheetsClick));
    connect(btnOK, &QPushButton::clicked, this, Guarded(this, &TFmImportFromExcel::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, &TFmImportFromExcel::btnCancelClick);
}

TFmImportFromExcel::~TFmImportFromExcel() = default;

void TFmImportFromExcel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        TApplication::RunGuarded([this] { FormShow(); });
}

void TFmImportFromExcel::FormShow()
{
    ExcelApp = CreateSpreadsheetApp();
    ExcelApp->WorkBooksOpen(ExcelFile);
    const int n = ExcelApp->WorkSheetsCount();
    lbSheets->clear();
    for (int i = 1; i <= n; ++i)
        lbSheets->addItem(ExcelApp->WorkSheetName(i));
}

void TFmImportFromExcel::lbSheetsClick()
{
    const QList<QListWidgetItem *> selected = lbSheets->selectedItems();
    if (selected.isEmpty() || !ExcelApp)
        return;
    lbColumns->clear();
    ExcelApp->WorkSheetActivate(lbSheets->row(selected.first()) + 1);
    // Item k stands for column k + 1: the list ends before the first empty header.
    for (int i = 1; i <= DataConst::PickerMaxColumns; ++i) {
        const QString header = ExcelApp->Cells(1, i);
        if (header.isEmpty())
            break;
        lbColumns->addItem(header);
    }
}

void TFmImportFromExcel::btnOKClick()
{
    if (lbColumns->selectedItems().isEmpty()) {
        QMessageBox box(QMessageBox::Critical, DataConst::HintCaption, DataConst::PleaseSelectColumn,
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    accept();
}

void TFmImportFromExcel::btnCancelClick()
{
    close();
}

void TFmImportFromExcel::done(int result)
{
    // The picker's own instance ends with it; a failure there is reported and
    // the picker closes all the same.
    TApplication::RunGuarded([this] { FormClose(); });
    ExcelApp.reset();
    QDialog::done(result);
}

void TFmImportFromExcel::FormClose()
{
    if (!ExcelApp)
        return;
    ExcelApp->WorkBooksClose();
    ExcelApp->Quit();
}

int TFmImportFromExcel::SheetNumber() const
{
    const QList<QListWidgetItem *> selected = lbSheets->selectedItems();
    return selected.isEmpty() ? 0 : lbSheets->row(selected.first()) + 1;
}

int TFmImportFromExcel::ColumnNumber() const
{
    const QList<QListWidgetItem *> selected = lbColumns->selectedItems();
    return selected.isEmpty() ? 0 : lbColumns->row(selected.first()) + 1;
}

int TFmImportFromExcel::FirstRow() const
{
    return chkIgnore1stRow->isChecked() ? 2 : 1;
}
