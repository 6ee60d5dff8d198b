// Import From Excel with its picker, and Export To Excel, driven from the main
// window with real workbooks.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "support/uGuiTestSupport.h"
#include "support/uTestWorkbook.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace GuiTest;
using namespace Qt::StringLiterals;

namespace {

// SORVANTA_FIXTURES has to expand to a string literal, because it is joined at compile time with
// the literal that follows it. Any path built from it therefore ends in a slash and takes a bare
// file name.
const QString Fixtures = QStringLiteral(SORVANTA_FIXTURES "/spreadsheet/");

// Copies the texts out of the list, so a test can still compare them after the picker and its
// lists are gone.
QStringList Items(QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Chooses the workbook in the open dialog, then lets pick() answer the picker.
std::shared_ptr<TSeen> ImportWith(const QString &file, std::function<void(TFmImportFromExcel *)> pick)
{
    // A shared slot for a result that does not exist yet: the answer to the picker is armed only
    // in the callback of the file dialog. The lambda copies the outer pointer and fills the inner
    // one through it.
    auto picker = std::make_shared<std::shared_ptr<TSeen>>();
    // The answers are armed from the outside in. The file dialog's answer is set up before the
    // action is triggered, and its callback sets up the picker's answer before the picker can
    // open.
    auto seen = ChooseFile(FmMain->ImportFromExcelDialog(), file, [=](QFileDialog *) {
        *picker = AnswerNextModal([=](QWidget *p) {
            auto *form = qobject_cast<TFmImportFromExcel *>(p);
            // QVERIFY inside a lambda leaves only the lambda. The failure is recorded, pick() is
            // not called, and the test function goes on, so callers check for themselves that
            // their pick() got to its end.
            QVERIFY(form);
            pick(form);
        });
    });
    // The tests rely on trigger() coming back only when the dialogs are closed: they read the list
    // straight afterwards, and their pick() lambdas hold references to local variables of the
    // test.
    Child<QAction>(FmMain, "actImportFromExcel")->trigger();
    return seen;
}

const QString CsvFixtures = QStringLiteral(SORVANTA_FIXTURES "/csv/");

// Chooses a CSV file in Import From CSV's open dialog, then lets pick() answer the picker.
std::shared_ptr<TSeen> ImportCsvWith(const QString &file, std::function<void(TFmImportFromExcel *)> pick)
{
    // Works as ImportWith does, but keeps nothing of the picker's own answer. Callers see that
    // pick() ran by the values it leaves behind, such as the finished box.
    auto seen = ChooseFile(FmMain->ImportFromCsvDialog(), file, [=](QFileDialog *) {
        AnswerNextModal([=](QWidget *p) {
            auto *form = qobject_cast<TFmImportFromExcel *>(p);
            QVERIFY(form);
            pick(form);
        });
    });
    Child<QAction>(FmMain, "actImportFromCsv")->trigger();
    return seen;
}

// Picks sheet and column (by index) and confirms; the "Import finished." box is answered too.
std::function<void(TFmImportFromExcel *)> Pick(int sheet, int column, bool ignoreFirstRow,
                                               std::shared_ptr<TSeen> *finished)
{
    // The pointer `finished` is copied into the function, not what it points at, so the caller's
    // variable must live until the command has run. It stays null if the picker never came.
    return [=](TFmImportFromExcel *form) {
        // The sheet goes first, because choosing it is what fills the column list; a column row
        // set before that would be lost.
        Child<QListWidget>(form, "lbSheets")->setCurrentRow(sheet);
        Child<QListWidget>(form, "lbColumns")->setCurrentRow(column);
        Child<QCheckBox>(form, "chkIgnore1stRow")->setChecked(ignoreFirstRow);
        *finished = AnswerNextBox(QMessageBox::Ok);
        // The box opens inside this click, so its answer has to be armed before it. Armed
        // afterwards, it would come too late and the click would wait on an open box.
        Child<QPushButton>(form, "btnOK")->click();
    };
}

// A named pipe without a writer, in a folder of this test program.
QString NamedPipe(const QString &name)
{
    // Static, so the folder outlives the data function that asks for the pipe and is still there
    // when the test rows run. It is removed when the program ends.
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // mkfifo fails on a path that exists, so a second call with the same name takes the pipe
    // already made. The function returns a string and cannot use QVERIFY, hence qFatal.
    if (!QFileInfo::exists(path) && mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        qFatal("cannot make a named pipe");
    return path;
}

// Chooses `file` in the command's file dialog and runs the command; the error
// report that comes while the picker opens is answered, then the picker is
// cancelled. Gives what answered the file dialog and the report, and the
// sheets the picker listed.
std::pair<std::shared_ptr<TSeen>, std::shared_ptr<TSeen>> ReportAsPickerOpens(QFileDialog *dialog, const char *command,
                                                                              const QString &file, QStringList &sheets)
{
    auto report = std::make_shared<std::shared_ptr<TSeen>>();
    // `sheets` is taken by reference all the way down to the innermost callback, which works
    // because those callbacks run while trigger() below is still active.
    auto seen = ChooseFile(dialog, file, [report, &sheets](QFileDialog *) {
        *report = AnswerNextModal([&sheets](QWidget *box) {
            // The report comes first and the picker after it, so the picker's answer is armed
            // while the report is still open, before its OK is clicked.
            AnswerNextModal([&sheets](QWidget *p) {
                auto *form = qobject_cast<TFmImportFromExcel *>(p);
                QVERIFY(form);
                // Overwrites what the caller put in. Callers pass a list with a marker text, so an
                // empty list afterwards means the picker was really opened and listed no sheet,
                // not that this line was skipped.
                sheets = Items(Child<QListWidget>(form, "lbSheets"));
                Child<QPushButton>(form, "btnCancel")->click();
            });
            static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
        });
    });
    Child<QAction>(FmMain, command)->trigger();
    // The slot is read only now, after the command has run. It is still null if the file dialog's
    // callback did not run, so callers test the pointer before its Answered.
    return {seen, *report};
}

}  // namespace

// The built-in server, but writing the third row of a new workbook fails.
class TFailingWriter : public TSpreadsheetApp
{
public:
    // Shares the wrapped server and passes each call through unchanged, except SetCells on row 3.
    // The export therefore goes through its normal steps up to that row.
    explicit TFailingWriter(std::shared_ptr<TSpreadsheetApp> app) : FApp(std::move(app)) {}
    void WorkBooksOpen(const QString &f) override { FApp->WorkBooksOpen(f); }
    void WorkBooksOpenText(const QString &f) override { FApp->WorkBooksOpenText(f); }
    void WorkBooksAdd() override { FApp->WorkBooksAdd(); }
    void WorkBooksClose() override { FApp->WorkBooksClose(); }
    int WorkSheetsCount() override { return FApp->WorkSheetsCount(); }
    QString WorkSheetName(int i) override { return FApp->WorkSheetName(i); }
    void WorkSheetActivate(int i) override { FApp->WorkSheetActivate(i); }
    QString Cells(int r, int c) override { return FApp->Cells(r, c); }
    void SetCells(int r, int c, const QString &t) override
    {
        // Row 1 is the header and the first address goes to row 2, so row 3 is the second address.
        // The throw comes before the call is passed on: with three addresses, the header and the
        // first one are written, then the export breaks off halfway.
        if (r == 3)
            throw ESorvantaError(QStringLiteral("disk full"));
        FApp->SetCells(r, c, t);
    }
    int UsedRangeFirstRow() override { return FApp->UsedRangeFirstRow(); }
    int UsedRangeRowsCount() override { return FApp->UsedRangeRowsCount(); }
    void SetRowBold(int r, bool b) override { FApp->SetRowBold(r, b); }
    void SetColumnWidth(int c, double w) override { FApp->SetColumnWidth(c, w); }
    void SetVisible(bool v) override { FApp->SetVisible(v); }
    void Quit() override { FApp->Quit(); }

private:
    std::shared_ptr<TSpreadsheetApp> FApp;
};

// Qt Test runs init and cleanup around each test, and around each data row of a test with a _data
// slot. The tests compare the whole list with what they imported, so they rely on starting with an
// empty one. Most set up the answers to the dialogs first, trigger the action, and then look at
// the list, the boxes and the windows.
class TestSpreadsheetCommands : public QObject
{
    Q_OBJECT

private slots:
    void init() { StartProgram(); }
    // Runs after a failed check as well, so a factory or hand-off set by a test does not reach the
    // next one. Those functions may hold references to local variables of the test, which are gone
    // by now, so they must not be called again.
    void cleanup()
    {
        SetSpreadsheetAppFactory(nullptr);
        SetWorkbookHandOff(nullptr);
        StopProgram();
    }

    // Four cases for each of the two formats, with the same expected lines, so both readers have
    // to give the same text for the same cell. `sheet` is an index into the sheet list that the
    // test checks first: 0 is Emails, 3 is OneRow, 4 is Range3.
    void importColumn_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<bool>("ignoreFirstRow");
        QTest::addColumn<QStringList>("lines");
        // The import takes the text of any cell, not only addresses. Numbers, a boolean and a date
        // each become a line, and the large number comes with 15 significant digits and an
        // exponent.
        const QStringList emails{
            "alice@example.com",    "12345", "1.5", "bob@example.com", "6", "TRUE", "2023-04-05", "carol@example.com",
            "1.23456789012346E+17", "-0.25"};
        QStringList range3;
        // Eight lines, r3 to r10. The rows above the used range give no lines, not even empty
        // ones.
        for (int r = 3; r <= 10; ++r)
            range3 << QStringLiteral("r%1@example.com").arg(r);
        for (const char *format : {"xlsx", "xls"}) {
            const QString file = Fixtures + QStringLiteral("workbook.") + QLatin1String(format);
            QTest::addRow("%s header kept", format) << file << 0 << false << QStringList{"Email"} + emails;
            QTest::addRow("%s first row ignored", format) << file << 0 << true << emails;
            // The sheet's only row is the one ignored, so nothing is imported. The command still
            // ends with "Import finished." and the status bar shows a count of 0.
            QTest::addRow("%s one row, ignored", format) << file << 3 << true << QStringList{};
            QTest::addRow("%s range from row 3", format) << file << 4 << false << range3;
        }
    }
    void importColumn()
    {
        QFETCH(QString, file);
        QFETCH(int, sheet);
        QFETCH(bool, ignoreFirstRow);
        QFETCH(QStringList, lines);
        // Range3 has no header row, so the picker lists no column for it; the
        // test lists column A itself to read that sheet through the command.
        std::shared_ptr<TSeen> finished;
        auto seen = ImportWith(file, [&](TFmImportFromExcel *form) {
            QCOMPARE(Items(Child<QListWidget>(form, "lbSheets")),
                     (QStringList{"Emails", "Wide", "NoA1", "OneRow", "Range3"}));
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(sheet);
            // The import goes by the index of the chosen column, not by its text, so an added
            // entry at index 0 stands for column A whatever it is called.
            if (Child<QListWidget>(form, "lbColumns")->count() == 0)
                Child<QListWidget>(form, "lbColumns")->addItem(QStringLiteral("(column A)"));
            Child<QListWidget>(form, "lbColumns")->setCurrentRow(0);
            Child<QCheckBox>(form, "chkIgnore1stRow")->setChecked(ignoreFirstRow);
            // Armed before the click on OK, because the box is shown from within that click.
            finished = AnswerNextBox(QMessageBox::Ok);
            Child<QPushButton>(form, "btnOK")->click();
        });
        QVERIFY(seen->Answered);
        // `finished` is still null if a check in the picker's lambda failed, since that leaves the
        // lambda early. Testing the pointer first turns this into a plain failure instead of a
        // crash.
        QVERIFY(finished && finished->Answered);
        QCOMPARE(finished->Text, QStringLiteral("Import finished."));
        QCOMPARE(finished->Title, QStringLiteral("Hint"));
        QCOMPARE(finished->Icon, QMessageBox::Information);
        QCOMPARE(List()->Lines(), lines);
        // The count is of lines, whether or not they are addresses: with the header kept it is 11,
        // with the first row ignored 10.
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(),
                 QStringLiteral("Email Count: %1").arg(lines.size()));
        QVERIFY(!FmImportFromExcel);  // the picker is freed with the command
    }

    // The picker by the keyboard alone: it names its file, the arrow keys
    // pick, Enter presses OK and Escape cancels.
    void pickerByKeyboard_data()
    {
        QTest::addColumn<int>("endKey");
        QTest::addColumn<QStringList>("lines");
        // Nothing in this test touches "Ignore the first row", so the header is imported too, and
        // the list begins with "Email".
        QTest::newRow("Enter imports") << int(Qt::Key_Return) << QStringList{"Email", "alice@example.com"};
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << QStringList{};
    }
    void pickerByKeyboard()
    {
        QFETCH(int, endKey);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("customers.xlsx"));
        // A copy with its own name, so the check of the window title shows that the name comes
        // from the chosen file.
        QVERIFY(QFile::copy(Fixtures + "workbook.xlsx", file));
        std::shared_ptr<TSeen> finished;
        QString title;
        auto seen = ImportWith(file, [&](TFmImportFromExcel *form) {
            title = form->windowTitle();
            // A check that fails leaves no picker open behind it.
            const auto closeOnFailure = qScopeGuard([form] {
                // A failed QCOMPARE returns from the lambda with the picker still open, and the
                // command would then wait for it. After Enter or Escape the picker is already
                // hidden and this does nothing.
                if (form->isVisible())
                    form->reject();
            });
            auto *sheets = Child<QListWidget>(form, "lbSheets");
            // The focus arrives through the event loop, so the check is repeated until it does.
            // The cast is needed because QCOMPARE wants the same type on both sides.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheets));
            // Down and then Up ends on row 0. The checks ask for a selected item as well as a
            // current row, because the arrow keys must really pick the sheet and not just move the
            // focus mark.
            QTest::keyClick(sheets, Qt::Key_Down);
            QTest::keyClick(sheets, Qt::Key_Up);
            QCOMPARE(sheets->selectedItems().size(), 1);
            QCOMPARE(sheets->currentRow(), 0);
            // Tab is pressed only after a sheet is picked, since the column list is filled from
            // that sheet and would give the arrow keys nothing to move through.
            QTest::keyClick(sheets, Qt::Key_Tab);
            auto *columns = Child<QListWidget>(form, "lbColumns");
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(columns));
            QTest::keyClick(columns, Qt::Key_Down);
            QTest::keyClick(columns, Qt::Key_Up);
            QCOMPARE(columns->selectedItems().size(), 1);
            QCOMPARE(columns->currentRow(), 0);
            // Escape brings no box, so no answer is armed for one. `finished` then stays null, and
            // the comparison after the import counts on that.
            if (endKey != Qt::Key_Escape)
                finished = AnswerNextBox(QMessageBox::Ok);
            QTest::keyClick(columns, Qt::Key(endKey));
        });
        QVERIFY(seen->Answered);
        QCOMPARE(title, QStringLiteral("Import Emails From Excel - customers.xlsx"));
        QCOMPARE(finished && finished->Answered, endKey != Qt::Key_Escape);
        // For Enter only the first two lines are compared. For Escape, mid(0, 0) is empty and
        // would match any list, so the next check is the one that shows nothing was imported.
        QCOMPARE(List()->Lines().mid(0, lines.size()), lines);
        QCOMPARE(List()->Count() > 0, !lines.isEmpty());
        QVERIFY(!FmImportFromExcel);
    }

    // Tab follows the screen: sheets, columns, "Ignore the first row", OK,
    // Cancel.
    void pickerTabsInScreenOrder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("customers.xlsx"));
        QVERIFY(QFile::copy(Fixtures + "workbook.xlsx", file));
        QStringList order;
        auto seen = ImportWith(file, [&](TFmImportFromExcel *form) {
            // Here the guard is also the normal way out: the loop only moves the focus and never
            // presses a button, so the picker is closed when the lambda ends.
            const auto closeOnFailure = qScopeGuard([form] {
                if (form->isVisible())
                    form->reject();
            });
            auto *sheets = Child<QListWidget>(form, "lbSheets");
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheets));
            // Each pass notes the focused widget before it presses Tab, so five passes give the
            // five names, starting with the list that has the focus when the picker opens.
            for (int i = 0; i < 5; ++i) {
                order << QApplication::focusWidget()->objectName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
        });
        QVERIFY(seen->Answered);
        QCOMPARE(order, (QStringList{"lbSheets", "lbColumns", "chkIgnore1stRow", "btnOK", "btnCancel"}));
    }

    void importAppendsAfterAnUnfinishedLine()
    {
        Child<TTextArea>(FmMain, "mmoEmails")->SetPlainText(QStringLiteral("typed@x.y"));
        std::shared_ptr<TSeen> finished;
        ImportWith(Fixtures + "workbook.xlsx", Pick(0, 0, true, &finished));
        QVERIFY(finished && finished->Answered);
        // Lines are joined with CR LF, and the last one gets no break after it.
        QCOMPARE(List()->Text(), QStringLiteral("typed@x.y\r\nalice@example.com\r\n12345\r\n1.5\r\nbob@example.com"
                                                "\r\n6\r\nTRUE\r\n2023-04-05\r\ncarol@example.com\r\n"
                                                "1.23456789012346E+17\r\n-0.25"));
    }

    // Goes through three sheets in one visit to the picker. The column list is filled anew at each
    // choice, so every list is read before the next sheet is chosen.
    void pickerColumns()
    {
        QStringList emails, wide, noA1;
        auto seen = ImportWith(Fixtures + "workbook.xlsx", [&](TFmImportFromExcel *form) {
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(0);
            emails = Items(Child<QListWidget>(form, "lbColumns"));
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(1);
            wide = Items(Child<QListWidget>(form, "lbColumns"));
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(2);
            noA1 = Items(Child<QListWidget>(form, "lbColumns"));
            // No column: OK is refused and the picker stays open.
            auto refused = AnswerNextBox(QMessageBox::Ok);
            // The click returns once the refusal has been answered, which is why its text and the
            // still visible picker can be checked right here.
            Child<QPushButton>(form, "btnOK")->click();
            QVERIFY(refused->Answered);
            QCOMPARE(refused->Text, QStringLiteral("Please select a column."));
            QCOMPARE(refused->Title, QStringLiteral("Hint"));
            QCOMPARE(refused->Icon, QMessageBox::Critical);
            QVERIFY(form->isVisible());
            Child<QPushButton>(form, "btnCancel")->click();
        });
        QVERIFY(seen->Answered);
        // A header of three spaces is still a header and is listed as it stands; only a cell with
        // no text ends the columns.
        QCOMPARE(emails, (QStringList{"Email", "   ", "Name"}));  // ends before the gap at column 4
        QCOMPARE(wide.size(), 100);
        QCOMPARE(wide.last(), QStringLiteral("H100"));
        QVERIFY(noA1.isEmpty());
        // Cancel appends nothing and shows no box.
        QCOMPARE(List()->Count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void withoutTheServerOnlyTheProbeSpeaks()
    {
        // The factory throws as soon as a server is asked for. Its own text, "Class not
        // registered", must not reach the user: the box checked below has a fixed text.
        SetSpreadsheetAppFactory(
            []() -> std::unique_ptr<TSpreadsheetApp> { throw ESorvantaError(QStringLiteral("Class not registered")); });
        std::shared_ptr<TSeen> probe;
        // Only one box is answered and no picker, because none may open. The check of
        // activeModalWidget() below shows that nothing else is waiting.
        auto seen = ChooseFile(FmMain->ImportFromExcelDialog(), Fixtures + "workbook.xlsx",
                               [&](QFileDialog *) { probe = AnswerNextBox(QMessageBox::Ok); });
        Child<QAction>(FmMain, "actImportFromExcel")->trigger();
        QVERIFY(seen->Answered);
        QVERIFY(probe && probe->Answered);
        QCOMPARE(probe->Text, QStringLiteral("您的机器上没有安装MS-EXCEL。"));
        QCOMPARE(probe->Title, QStringLiteral("错误"));
        QCOMPARE(probe->Icon, QMessageBox::Critical);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(List()->Count(), 0);

        // The export then does nothing at all, and says nothing.
        TFmProgress *before = FmProgress;
        // The failing factory is still set for this second command.
        Child<QAction>(FmMain, "actExportToExcel")->trigger();
        // The same pointer as before means that the export neither made nor replaced a progress
        // window.
        QCOMPARE(FmProgress, before);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The files are broken in different ways, yet the test expects the same of each: one error box
    // naming the file, then a picker without sheets.
    void badWorkbookIsReportedAsThePickerOpens_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name : {"text.xlsx", "truncated.xlsx", "noworkbook.xlsx", "sheet.ods", "doctype.xlsx",
                                 "text.xls", "truncated.xls", "pre-release.xlsx", "mini-fat-missing.xls"})
            QTest::newRow(name) << Fixtures + QLatin1String(name);
        // elements nested two million deep, a document of another kind, a workbook without sheets
        for (const char *name : {"deep-workbook.xlsx", "word-document.xlsx", "no-worksheets.xlsx"})
            QTest::newRow(name) << QStringLiteral(SORVANTA_FIXTURES "/fuzz-regressions/xlsx-crafted/")
                                       + QLatin1String(name);
        // would block the program for good if it were read
        QTest::newRow("named pipe") << NamedPipe(QStringLiteral("pipe.xlsx"));
    }
    void badWorkbookIsReportedAsThePickerOpens()
    {
        QFETCH(QString, file);
        // A line that is there beforehand, so the last comparison shows that a failed import
        // neither adds to the list nor clears it.
        FmMain->AddressList()->Append(QStringLiteral("keep@me.com"));
        // A marker that the picker's callback overwrites. If the picker never opened, it would
        // remain and the check for an empty list would fail.
        QStringList sheets{"not looked at"};
        const auto [seen, report] =
            ReportAsPickerOpens(FmMain->ImportFromExcelDialog(), "actImportFromExcel", file, sheets);
        QVERIFY(seen->Answered);
        QVERIFY(report && report->Answered);
        QCOMPARE(report->Icon, QMessageBox::Critical);
        QCOMPARE(report->Title, QStringLiteral("test_spreadsheetcommands"));
        // Only the file name is looked for, not the whole text, which differs from one kind of
        // damage to another. The text is printed when the check fails.
        QVERIFY2(report->Text.contains(QFileInfo(file).fileName()), qPrintable(report->Text));
        QVERIFY(sheets.isEmpty());
        QCOMPARE(List()->Lines(), QStringList{"keep@me.com"});
        QVERIFY(!QApplication::activeModalWidget());
    }

    // One long shared string shown by many cells: each cell becomes its line,
    // whole, with the one edit of any import.
    void importLongSharedString()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.xlsx");
        const int rows = 2000;
        // 17 characters 1200 times, so each line is 20,400 characters long.
        const QByteArray text = QByteArray("user@example.com;").repeated(1200);
        QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Email</t></is></c></row>";
        // Rows 2 to 2001 all point at shared string 0, so the file stays small while the import
        // has to produce the text 2000 times.
        for (int r = 2; r <= rows + 1; ++r)
            sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                     + "\" t=\"s\"><v>0</v></c></row>";
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(sheet),
                                    TestWorkbook::SharedStrings("<si><t>" + text + "</t></si>", 1)));
        std::shared_ptr<TSeen> finished;
        auto seen = ImportWith(path, Pick(0, 0, true, &finished));
        QVERIFY(seen->Answered);
        QVERIFY(finished && finished->Answered);
        QCOMPARE(finished->Text, DataConst::ImportFinished);
        QCOMPARE(List()->Count(), rows);
        QCOMPARE(List()->Line(0), QString::fromLatin1(text));
        QCOMPARE(List()->Line(rows - 1), QString::fromLatin1(text));
        // One byte of line break is counted for each line, the last one included: 2000 times
        // 20,401 is 40,802,000 bytes.
        QCOMPARE(List()->Utf8Text().size(), qsizetype(rows) * (text.size() + 1));
    }

    // A control character that a workbook cell writes as an escape
    // ("_x0000_") comes into the list as it is, and Filter Malformed Emails
    // then removes the line, wherever in the line the character stands; an
    // address before it is no address with it.
    void importedControlCharacterMakesNoAddress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cells.xlsx");
        // The literals are split after \xbc because a hex escape takes every hex digit that
        // follows, and the "c" of "cher" is one. Joined, the compiler would read one escape that
        // is too large for a character.
        const QByteArray cells[] = {"Email",
                                    "ann@b\xc3\xbc"
                                    "cher.de_x0000_garbage here",
                                    "bo@b\xc3\xbc"
                                    "cher.de",
                                    "cy@exa_x001B_mple.com",
                                    "dee@b\xc3\xbc"
                                    "cher_x0085_.de"};
        QByteArray sheet;
        // The rows of a sheet count from 1 and the array from 0, hence r - 1. The first cell is
        // the header, which the import below is told to ignore.
        for (int r = 1; r <= int(std::size(cells)); ++r)
            sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                     + "\" t=\"inlineStr\"><is><t>" + cells[r - 1] + "</t></is></c></row>";
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(sheet)));
        std::shared_ptr<TSeen> finished;
        auto seen = ImportWith(path, Pick(0, 0, true, &finished));
        QVERIFY(seen->Answered);
        QVERIFY(finished && finished->Answered);
        // The escape becomes a single character U+0000 in the middle of the line, and the text
        // behind it must still be there: the line does not end at the NUL.
        const QString ann = u"ann@b\u00fccher.de"_s + QChar(0) + u"garbage here"_s;
        const QString cy = u"cy@exa\u001bmple.com"_s;
        const QString dee = u"dee@b\u00fccher\u0085.de"_s;
        QCOMPARE(List()->Lines(), (QStringList{ann, u"bo@b\u00fccher.de"_s, cy, dee}));

        Child<QAction>(FmMain, "actFilterMalformed")->trigger();
        // The filter is still running when trigger() returns, so the test keeps the event loop
        // going until it is done before it looks at the list.
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(List()->Lines(), QStringList{u"bo@b\u00fccher.de"_s});
        QCOMPARE(FmInvalidEmails->windowTitle(), DataConst::TitleMalformedEmails);
        auto *result = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails");
        // The removed lines come in the reverse of their order in the list: ann, cy, dee were
        // imported, and dee, cy, ann are shown.
        QCOMPARE(result->PlainText(), dee + u'\n' + cy + u'\n' + ann);
        for (int i = 0; i < 3; ++i) {
            // A null pointer with a type picks the right overload of SendScintilla; a bare nullptr
            // would fit more than one.
            char *none = nullptr;
            // Asked twice: with a null buffer Scintilla gives only the length of the margin text,
            // and the second call fills a buffer of just that size.
            const long length = result->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, i, none);
            QByteArray note(length, Qt::Uninitialized);
            result->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, i, note.data());
            QCOMPARE(QString::fromUtf8(note), DataConst::AddressBadDomainCharacter);
        }
    }

    // The text a workbook import adds is capped as Import From Text's file is:
    // one string of 32,767 characters in 32,800 cells comes to more than 1 GiB.
    // Nothing is appended; the message names the workbook, the sheet and the cap.
    void importPastTheTextCapIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.xlsx");
        QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Email</t></is></c></row>";
        // 32,800 cells, rows 2 to 32801, of 32,767 characters each make 1,074,757,600 characters.
        // That is about a million more than 1 GiB, which is 1,073,741,824.
        for (int r = 2; r <= 32801; ++r)
            sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                     + "\" t=\"s\"><v>0</v></c></row>";
        QVERIFY(TestWorkbook::Write(path, TestWorkbook::Sheet(sheet),
                                    TestWorkbook::SharedStrings("<si><t>" + QByteArray(32767, 'a') + "</t></si>", 1)));
        // Makes the difference between "nothing appended" and "list emptied" visible in the final
        // comparison.
        List()->Append(QStringLiteral("keep@me.com"));
        std::shared_ptr<TSeen> report;
        // Pick() arms an answer for whichever box follows OK. Here that is the refusal in place of
        // "Import finished.", so its slot is called report.
        auto seen = ImportWith(path, Pick(0, 0, true, &report));
        QVERIFY(seen->Answered);
        QVERIFY(report && report->Answered);
        QCOMPARE(report->Icon, QMessageBox::Critical);
        // The cap stands in the message as 1024, which is 1 GiB counted in MiB.
        QCOMPARE(report->Text, DataConst::SpreadsheetImportTooLarge.arg(path, QStringLiteral("Sheet1")).arg(1024));
        QCOMPARE(List()->Lines(), QStringList{"keep@me.com"});
    }

    // Import From CSV: the file through the same picker, as a workbook of one
    // sheet named after the file, its columns named by the first row's cells.
    void importCsvColumn_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ignoreFirstRow");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("commas, quoted fields with breaks")
            << "python-writer.csv"
            << "python-writer" << QStringList{"Name", "Email", "Company", "Note"} << 1 << true
            << QStringList{"ann@example.com", "bo@example.org", "cy@example.net", "dee@example.com"};
        // The first row is kept here, so the column's own name, "Company", is the first line.
        // "ACME, Inc." has to come as one line and must not push the later columns along.
        QTest::newRow("a quoted comma stays in its field")
            << "python-writer.csv"
            << "python-writer" << QStringList{"Name", "Email", "Company", "Note"} << 2 << false
            << QStringList{"Company", "ACME, Inc.", "Park & Sons", u"Ünïcødé GmbH"_qs};
        // Breaks inside a cell, CR LF, LF or a lone CR, become breaks of the list.
        QTest::newRow("breaks inside cells become lines")
            << "python-writer.csv"
            << "python-writer" << QStringList{"Name", "Email", "Company", "Note"} << 3 << true
            << QStringList{"says \"hi\"", "line one", "line two", "two", "lines"};
        // Two cells give three lines: "Ann", and one cell that its lone CR parts into "B" and "o".
        QTest::newRow("a lone CR inside a cell")
            << "mac-cr.csv"
            << "mac-cr" << QStringList{"Email", "Name"} << 1 << true << QStringList{"Ann", "B", "o"};
        QTest::newRow("semicolons") << "excel-semicolon.csv"
                                    << "excel-semicolon" << QStringList{"Name", "Email", "Score", "Since"} << 1 << true
                                    << QStringList{"ann@example.com", "bo@example.org", "cy@example.net"};
        // The test passes neither a separator nor an encoding to the command, so both have to be
        // found from the file itself.
        QTest::newRow("UTF-16 with tabs")
            << "unicode-text.txt"
            << "unicode-text" << QStringList{"Name", "Email", "Phone"} << 1 << true
            << QStringList{"ann@example.com", "olcek@example.com.tr", "emoji@example.com"};
        QTest::newRow("UTF-8 mark") << "excel-utf8.csv"
                                    << "excel-utf8" << QStringList{"Name", "Email", "City"} << 0 << true
                                    << QStringList{u"José Núñez"_qs, u"山田太郎"_qs, u"Zoë"_qs};
        // The columns end before the first empty header cell, as for a workbook.
        QTest::newRow("ragged rows, empty header cells")
            << "ragged.csv"
            << "ragged" << QStringList{"Name"} << 0 << true << QStringList{"Ann", "Bo", "only-one", "Cy"};
        // This file has no header, so its first address doubles as the column's name. With the
        // first row kept, that address is imported as well.
        QTest::newRow("one column") << "one-column.txt"
                                    << "one-column" << QStringList{"ann@example.com"} << 0 << false
                                    << QStringList{"ann@example.com", "bo@example.org", "cy@example.net"};
    }
    void importCsvColumn()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QStringList, columns);
        QFETCH(int, column);
        QFETCH(bool, ignoreFirstRow);
        QFETCH(QStringList, lines);
        std::shared_ptr<TSeen> finished;
        QStringList sheets, seenColumns;
        QString title;
        // The names are noted inside the lambda and compared after the command. A failed
        // comparison in here would leave the picker open.
        auto seen = ImportCsvWith(CsvFixtures + file, [&](TFmImportFromExcel *form) {
            title = form->windowTitle();
            sheets = Items(Child<QListWidget>(form, "lbSheets"));
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(0);
            seenColumns = Items(Child<QListWidget>(form, "lbColumns"));
            Child<QListWidget>(form, "lbColumns")->setCurrentRow(column);
            Child<QCheckBox>(form, "chkIgnore1stRow")->setChecked(ignoreFirstRow);
            finished = AnswerNextBox(QMessageBox::Ok);
            Child<QPushButton>(form, "btnOK")->click();
        });
        QVERIFY(seen->Answered);
        // The picker is the one used for workbooks and keeps its title, "Excel" included, for a
        // CSV file too.
        QCOMPARE(title, QStringLiteral("Import Emails From Excel - ") + file);
        // The sheet is named after the file without its extension: "mac-cr.csv" gives "mac-cr".
        QCOMPARE(sheets, QStringList{sheet});
        QCOMPARE(seenColumns, columns);
        QVERIFY(finished && finished->Answered);
        QCOMPARE(finished->Text, QStringLiteral("Import finished."));
        QCOMPARE(List()->Lines(), lines);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(),
                 QStringLiteral("Email Count: %1").arg(lines.size()));
    }

    // A broken CSV file is reported as the picker opens, naming the file and
    // the line; the list keeps what it held.
    void brokenCsvIsReportedAsThePickerOpens_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        QTest::newRow("unclosed quote") << CsvFixtures + "unclosed-quote.csv"
                                        << "Line 3: a quoted field";
        QTest::newRow("binary") << CsvFixtures + "binary.csv"
                                << "Line 3: it holds a NUL character";
        // Import From CSV does not switch to reading a workbook when it is given one. The file is
        // refused as text that holds NUL characters.
        QTest::newRow("a workbook") << Fixtures + "workbook.xlsx"
                                    << "NUL character";
        QTest::newRow("named pipe") << NamedPipe(QStringLiteral("pipe.csv")) << "It is a named pipe";
    }
    void brokenCsvIsReportedAsThePickerOpens()
    {
        QFETCH(QString, file);
        QFETCH(QString, says);
        FmMain->AddressList()->Append(QStringLiteral("keep@me.com"));
        QStringList sheets{"not looked at"};
        const auto [seen, report] =
            ReportAsPickerOpens(FmMain->ImportFromCsvDialog(), "actImportFromCsv", file, sheets);
        QVERIFY(seen->Answered);
        QVERIFY(report && report->Answered);
        QCOMPARE(report->Icon, QMessageBox::Critical);
        // The file name and the expected reason must both be in the one report.
        QVERIFY2(report->Text.contains(QFileInfo(file).fileName()) && report->Text.contains(says),
                 qPrintable(report->Text));
        QVERIFY(sheets.isEmpty());
        QCOMPARE(List()->Lines(), QStringList{"keep@me.com"});
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A CSV file read by the picker is not taken for a workbook by Import
    // From Excel afterwards, nor the other way round.
    void csvAndWorkbookReadsAreKeptApart()
    {
        const QString file = CsvFixtures + "python-writer.csv";
        std::shared_ptr<TSeen> finished;
        ImportCsvWith(file, Pick(0, 1, true, &finished));
        QVERIFY(finished && finished->Answered);
        std::shared_ptr<TSeen> report;
        auto seen = ChooseFile(FmMain->ImportFromExcelDialog(), file, [&](QFileDialog *) {
            report = AnswerNextModal([&](QWidget *box) {
                // The picker still opens after the report, with nothing in it, so its Cancel is
                // armed before the report is closed.
                AnswerNextModal([&](QWidget *p) { Child<QPushButton>(p, "btnCancel")->click(); });
                static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            });
        });
        Child<QAction>(FmMain, "actImportFromExcel")->trigger();
        QVERIFY(report && report->Answered);
        QVERIFY2(report->Text.contains(DataConst::NotAWorkbook), qPrintable(report->Text));
    }

    void badSheetIsReportedWhenPicked()
    {
        // The workbook opens; its sheet is an archive bomb, refused when the sheet is read.
        std::shared_ptr<TSeen> report;
        QStringList columns{"not looked at"};
        auto seen = ImportWith(Fixtures + "bomb.xlsx", [&](TFmImportFromExcel *form) {
            // The sheet names can be listed without reading the sheet itself, so the picker opens
            // here without a report.
            QVERIFY(Child<QListWidget>(form, "lbSheets")->count() > 0);
            // The sheet is read inside setCurrentRow(), and the error box opens there, so its
            // answer is armed first.
            report = AnswerNextBox(QMessageBox::Ok);
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(0);
            // The marker set above is replaced by what the picker shows after the error: no
            // columns, while the picker itself stays open.
            columns = Items(Child<QListWidget>(form, "lbColumns"));
            QVERIFY(form->isVisible());
            Child<QPushButton>(form, "btnCancel")->click();
        });
        QVERIFY(seen->Answered);
        QVERIFY(report && report->Answered);
        QCOMPARE(report->Icon, QMessageBox::Critical);
        QVERIFY(columns.isEmpty());
        QCOMPARE(List()->Count(), 0);
    }

    // The workbook is written over while the picker is open, in place with
    // its time put back, or replaced by a rename; before its sheet is picked
    // or after. The import reads the file as it is at OK: the picker's reader,
    // which reads its parts when they are asked for, does not read the parts
    // of another file as damaged ones.
    void workbookChangedWhileThePickerIsOpen_data()
    {
        // `inPlace` writes new bytes into the same file, otherwise another file is renamed over
        // it. `afterPick` makes the change between picking the sheet and pressing OK. Both are
        // varied because the picker may already have read the sheet by then, or not.
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("afterPick");
        QTest::addColumn<QByteArray>("domain");  // of the addresses the file holds afterwards
        // "b.org" is as long as the "a.com" it replaces, so with the time put back neither size
        // nor modification time gives the change away. "longer-domain.org" is 12 characters
        // longer, which adds 24,000 characters to the sheet's 2000 addresses and moves what
        // follows it.
        QTest::newRow("written over, same size, time put back, then picked") << true << false << QByteArray("b.org");
        QTest::newRow("written over, parts moved, time put back, then picked")
            << true << false << QByteArray("longer-domain.org");
        QTest::newRow("picked, then written over, time put back") << true << true << QByteArray("b.org");
        QTest::newRow("replaced by a rename, then picked") << false << false << QByteArray("longer-domain.org");
        QTest::newRow("picked, then replaced by a rename") << false << true << QByteArray("b.org");
    }
    void workbookChangedWhileThePickerIsOpen()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, afterPick);
        QFETCH(QByteArray, domain);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.xlsx"), next = dir.filePath("next.xlsx");
        // Enough rows that the sheet's part lies beyond what a first read of
        // the file brings in.
        const auto addresses = [](const QByteArray &domain) {
            // Multiplying by 7919 modulo the prime 10007 scatters the numbers without repeating
            // one: 0, 7919, 5831 and so on. The same domain gives the same list each time, so the
            // final comparison can build it again.
            QStringList list;
            for (int r = 0; r < 2000; ++r)
                list << QStringLiteral("user%1@%2").arg(r * 7919 % 10007).arg(QString::fromLatin1(domain));
            return list;
        };
        const auto write = [&](const QString &to, const QByteArray &domain) {
            QByteArray xml = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Email</t></is></c></row>";
            const QStringList list = addresses(domain);
            for (int i = 0; i < list.size(); ++i) {
                // Row 1 holds the header, so the address at index 0 goes to row 2.
                const QByteArray r = QByteArray::number(i + 2);
                xml += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + list[i].toUtf8()
                       + "</t></is></c></row>";
            }
            return TestWorkbook::Write(to, TestWorkbook::Sheet(xml));
        };
        // The second workbook is prepared before the picker opens, so that change() only has to
        // move or copy finished bytes.
        QVERIFY(write(path, "a.com"));
        QVERIFY(write(next, domain));
        const auto change = [&] {
            if (!inPlace) {
                // A rename puts a different file at the path. A reader that still has the old one
                // open goes on seeing the old content, so it has to look at the path again to
                // notice.
                QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0);
                return;
            }
            struct stat before
            {};
            // The times are taken before the file is touched, so that they can be put back at the
            // end.
            QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
            QFile from(next), to(path);
            QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite));
            const QByteArray bytes = from.readAll();
            // Emptied first, so that no tail of the old content is left if the new one is shorter.
            // The file stays the same one on disk, and a reader that has it open sees the new
            // bytes.
            QVERIFY(to.resize(0) && to.write(bytes) == bytes.size());
            // Closed before the times are set: bytes still in QFile's buffer would be written
            // later and give the file a new modification time.
            to.close();
            // Access and modification time go back to the nanosecond, so comparing modification
            // times shows no change. The status change time, st_ctime, cannot be set this way and
            // does move.
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
        };
        std::shared_ptr<TSeen> finished;
        QStringList columns;
        auto seen = ImportWith(path, [&](TFmImportFromExcel *form) {
            if (!afterPick)
                change();
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(0);
            // Both versions of the file have the header "Email", so this holds whether the sheet
            // was read before or after the change.
            columns = Items(Child<QListWidget>(form, "lbColumns"));
            Child<QListWidget>(form, "lbColumns")->setCurrentRow(0);
            Child<QCheckBox>(form, "chkIgnore1stRow")->setChecked(true);
            if (afterPick)
                change();
            finished = AnswerNextBox(QMessageBox::Ok);
            Child<QPushButton>(form, "btnOK")->click();
        });
        QVERIFY(seen->Answered);
        QVERIFY(finished && finished->Answered);
        QCOMPARE(finished->Text, QStringLiteral("Import finished."));
        QCOMPARE(columns, QStringList{"Email"});
        // In all five cases the list must hold the addresses of the new file, in full and in
        // order, even if the old sheet was the one picked.
        QCOMPARE(List()->Lines(), addresses(domain));
    }

    // Written over with other sheets while the picker is open: picking a
    // sheet says so, and OK then reads the file as it is.
    void workbookWithOtherSheetsWhileThePickerIsOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("book.xlsx");
        QFile::copy(Fixtures + "workbook.xlsx", path);
        std::shared_ptr<TSeen> report;
        QStringList columns{"not looked at"};
        auto seen = ImportWith(path, [&](TFmImportFromExcel *form) {
            // More than one sheet is needed, because row 1 of the list is picked after the change.
            QVERIFY(Child<QListWidget>(form, "lbSheets")->count() > 1);
            QFile from(Fixtures + "values.xlsx"), to(path);
            // The list still shows the sheets of the old workbook while the file now holds another
            // one. Nothing happens until a sheet is picked.
            QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite));
            const QByteArray bytes = from.readAll();
            QVERIFY(to.resize(0) && to.write(bytes) == bytes.size());
            to.close();
            report = AnswerNextBox(QMessageBox::Ok);
            // Picking the sheet makes the reader go back to the file. It finds the change there
            // and reports it from within this call.
            Child<QListWidget>(form, "lbSheets")->setCurrentRow(1);
            columns = Items(Child<QListWidget>(form, "lbColumns"));
            Child<QPushButton>(form, "btnCancel")->click();
        });
        QVERIFY(seen->Answered);
        QVERIFY(report && report->Answered);
        QCOMPARE(report->Icon, QMessageBox::Critical);
        QVERIFY2(report->Text.contains(u"The file changed while it was open"), qPrintable(report->Text));
        // The reader must not mistake parts of the new file for broken parts of the old one.
        QVERIFY(!report->Text.contains(u"damaged"));
        QVERIFY(columns.isEmpty());
        QCOMPARE(List()->Count(), 0);
    }

    void exportBuildsAWorkbookAndHandsItOver()
    {
        QString handedOver;
        // Takes the place of handing the workbook to another program and keeps only its path. It
        // refers to a local variable, so it must not be called after this test; cleanup() drops
        // it.
        SetWorkbookHandOff([&](const QString &path) { handedOver = path; });
        // Three lines with an empty one in the middle, to see that the empty line keeps its own
        // row in the workbook.
        List()->Append(QStringLiteral("a@b.c\r\n\r\nd@e.f"));
        TFmProgress *before = FmProgress;
        const auto windowsBefore = QApplication::topLevelWidgets().size();
        Child<QAction>(FmMain, "actExportToExcel")->trigger();
        QVERIFY(!handedOver.isEmpty());

        // The one progress window showed the export, and is hidden again.
        QCOMPARE(FmProgress, before);
        QVERIFY(!FmProgress->isVisible());
        QCOMPARE(Child<QLabel>(FmProgress, "lblItem")->text(), QStringLiteral("Export Emails to Excel..."));
        QCOMPARE(Child<QProgressBar>(FmProgress, "ProgressBar")->maximum(), 3);
        // The bar counts the lines from 0, so with three lines it ends at 2 while its maximum is
        // 3.
        QCOMPARE(Child<QProgressBar>(FmProgress, "ProgressBar")->value(), 2);

        std::unique_ptr<TSpreadsheetApp> reader = CreateSpreadsheetApp();
        reader->WorkBooksOpen(handedOver);
        reader->WorkSheetActivate(1);
        QStringList cells;
        // Reads the header, the three lines and one row more; the last must be empty, which shows
        // that the export added nothing after the list.
        for (int row = 1; row <= 5; ++row)
            cells << reader->Cells(row, 1);
        QCOMPARE(cells, (QStringList{"Email", "a@b.c", "", "d@e.f", ""}));
        QCOMPARE(reader->Cells(1, 2), QString());
        reader->Quit();
        // The whole folder is removed, not just the file, which relies on the export giving each
        // workbook a folder of its own.
        QDir(QFileInfo(handedOver).absolutePath()).removeRecursively();

        // Later filter runs show their progress in the same window.
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        // The filter is still running when trigger() returns, so its progress window can be seen
        // here; the wait that follows lets it finish.
        QVERIFY(FmProgress->isVisible());
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(Child<QProgressBar>(FmProgress, "ProgressBar")->maximum(), 3);

        // Ten more exports leave no window behind.
        for (int i = 0; i < 10; ++i) {
            // Cleared on each pass, so that the check below proves a new hand-over and not the
            // path left from the pass before.
            handedOver.clear();
            Child<QAction>(FmMain, "actExportToExcel")->trigger();
            QVERIFY(!handedOver.isEmpty());
            QDir(QFileInfo(handedOver).absolutePath()).removeRecursively();
        }
        QCOMPARE(FmProgress, before);
        // Counts all top-level windows, hidden ones too, so a progress window made anew for each
        // export would show up even when it is not visible.
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        QVERIFY(!FmProgress->isVisible());
    }

    void aFailingExportHidesTheProgressWindow()
    {
        // The server fails while the rows are written: the export stays
        // silent and the progress window does not stay behind.
        std::shared_ptr<TSpreadsheetApp> builtIn = CreateSpreadsheetApp();
        // The built-in server is made beforehand and moved into the wrapper by the first call, so
        // this factory is good for one export.
        SetSpreadsheetAppFactory([&] { return std::make_unique<TFailingWriter>(std::exchange(builtIn, nullptr)); });
        List()->Append(QStringLiteral("a@b.c\r\nd@e.f\r\ng@h.i"));
        Child<QAction>(FmMain, "actExportToExcel")->trigger();
        // The factory refers to a local variable of this test, so it is dropped as soon as the
        // export is over.
        SetSpreadsheetAppFactory(nullptr);
        QVERIFY(!QApplication::activeModalWidget());
        // The label shows that this export did reach the progress window before it failed. Without
        // it, a window that was never shown would pass the next check as well.
        QCOMPARE(Child<QLabel>(FmProgress, "lblItem")->text(), QStringLiteral("Export Emails to Excel..."));
        QVERIFY(!FmProgress->isVisible());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so moc's output for it has to be included
// below, after the class is complete.
SORVANTA_GUI_TEST_MAIN(TestSpreadsheetCommands)
#include "tst_spreadsheetcommands.moc"
