// Files from outside the program's dialogs, through the real main window:
// the files of the command line, files dropped on the address list from a
// file manager (real drag and drop events on the list's viewport), text
// drops that stay text, drops during a filter run.

#include "common/uDataConst.h"
#include "forms/uFileImport.h"
#include "forms/uFmImportFromExcel.h"
#include "support/uGuiTestSupport.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

using namespace GuiTest;

namespace {

const QString Fixtures = QStringLiteral(SORVANTA_FIXTURES "/spreadsheet/");

// Column A of the first sheet of the workbook fixtures, header included.
const QStringList WorkbookColumn{"Email",
                                 "alice@example.com",
                                 "12345",
                                 "1.5",
                                 "bob@example.com",
                                 "6",
                                 "TRUE",
                                 "2023-04-05",
                                 "carol@example.com",
                                 "1.23456789012346E+17",
                                 "-0.25"};
const QString PickerOfWorkbook = QStringLiteral("picker: Emails, Wide, NoA1, OneRow, Range3");

struct TDropResult
{
    bool EnterAccepted = false;
    bool DropAccepted = false;
    Qt::DropAction Action = Qt::IgnoreAction;
};

// A drag that enters the list, moves over it and drops, as the window
// system delivers it to the list's viewport.
TDropResult DragAndDrop(const QMimeData *data, Qt::DropActions actions,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *viewport = FmMain->findChild<QAbstractScrollArea *>(QStringLiteral("mmoEmails"))->viewport();
    const QPoint pos(5, 5);
    TDropResult result;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &enter);
    result.EnterAccepted = enter.isAccepted();
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &drop);
    result.DropAccepted = drop.isAccepted();
    // What the source of the drag is told: the action, or none for a drop refused.
    result.Action = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    return result;
}

// What a file manager puts on a drag of files: their URLs, and their paths as text.
std::unique_ptr<QMimeData> FileDrag(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << (path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
    data->setUrls(urls);
    data->setText(paths.join(u'\n'));
    return data;
}

// Checks the modal windows seen against the expected ones, each expected
// text being the start of the one seen (system error texts follow it).
void CompareSeen(const QStringList &seen, const QStringList &expected)
{
    QCOMPARE(seen.size(), expected.size());
    for (int i = 0; i < seen.size(); ++i)
        QVERIFY2(seen[i].startsWith(expected[i]), qPrintable(seen[i] + QStringLiteral(" / ") + expected[i]));
}

}  // namespace

class TestFileImport : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    QString Path(const QString &name) const { return FDir.filePath(name); }
    QStringList Paths(const QStringList &names) const
    {
        QStringList paths;
        for (const QString &name : names)
            paths << (name.contains(QStringLiteral("://")) ? name : Path(name));
        return paths;
    }
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void Copy(const QString &fixture, const QString &name) { QVERIFY(QFile::copy(Fixtures + fixture, Path(name))); }

    // The start of the error report for a file that cannot be opened.
    static QStringList ErrorStart(const QString &path) { return {DataConst::CannotOpenFile.arg(path, QString())}; }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        Write("a.txt", "a@x.y\r\nb@x.y\r\n");
        Write("c.csv", "c@x.y\n");
        Write("text-named.xlsx", "d@x.y\r\n");
        Write("-dash.txt", "e@x.y\r\n");
        Copy("workbook.xlsx", "book.xlsx");
        Copy("workbook.xls", "xls-named.txt");
        Copy("sheet.ods", "sheet.ods");
    }
    void cleanup() { StopProgram(); }

    // ---- the command line ----

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("modals");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two text files, in order")
            << QStringList{"a.txt", "c.csv"} << QStringList{} << QStringList{"a@x.y", "b@x.y", "", "c@x.y", ""};
        QTest::newRow("a workbook through the picker")
            << QStringList{"book.xlsx"} << QStringList{PickerOfWorkbook, DataConst::ImportFinished} << WorkbookColumn;
        QTest::newRow("content decides, not the name")
            << QStringList{"xls-named.txt", "text-named.xlsx"}
            << QStringList{PickerOfWorkbook, DataConst::ImportFinished} << WorkbookColumn + QStringList{"d@x.y", ""};
        QTest::newRow("a missing file is reported, the next one imported")
            << QStringList{"missing.txt", "c.csv"} << ErrorStart(Path("missing.txt")) << QStringList{"c@x.y", ""};
        QTest::newRow("an unreadable workbook is reported, the next one imported")
            << QStringList{"sheet.ods", "a.txt"}
            << QStringList{DataConst::CannotOpenWorkbook.arg(Path("sheet.ods"), DataConst::OpenDocumentNotSupported),
                           QStringLiteral("picker: ")}
            << QStringList{"a@x.y", "b@x.y", ""};
    }
    void commandLine()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, modals);
        QFETCH(QStringList, lines);
        const QStringList arguments = QStringList{QStringLiteral("sorvanta")} + Paths(files);
        TAnswerAll answer;
        AppStart::CreateForms();
        AppStart::ShowMainWindow(AppStart::ParseCommandLine(arguments));
        // The window is shown first; the files follow from the event loop.
        QVERIFY(FmMain->isVisible());
        QCOMPARE(List()->Count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(answer.Seen.size(), modals.size(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(List()->Lines(), lines, 20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        CompareSeen(answer.Seen, modals);
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), DataConst::EmailCountFormat.arg(lines.size()));
    }

    // ---- drops on the list ----

    void dropOfFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("modals");
        QTest::addColumn<QStringList>("lines");
        const int copyMove = Qt::CopyAction | Qt::MoveAction;
        QTest::newRow("a text file and a workbook, in order")
            << QStringList{"a.txt", "book.xlsx"} << copyMove << int(Qt::NoModifier) << true << int(Qt::CopyAction)
            << QStringList{PickerOfWorkbook, DataConst::ImportFinished}
            << QStringList{"a@x.y", "b@x.y", ""} + WorkbookColumn;
        QTest::newRow("a move is taken as a copy") << QStringList{"c.csv"} << copyMove << int(Qt::ShiftModifier) << true
                                                   << int(Qt::CopyAction) << QStringList{} << QStringList{"c@x.y", ""};
        QTest::newRow("only a link offered")
            << QStringList{"c.csv"} << int(Qt::LinkAction) << int(Qt::NoModifier) << true << int(Qt::LinkAction)
            << QStringList{} << QStringList{"c@x.y", ""};
        QTest::newRow("only a move offered: refused")
            << QStringList{"c.csv"} << int(Qt::MoveAction) << int(Qt::NoModifier) << false << int(Qt::IgnoreAction)
            << QStringList{} << QStringList{};
        QTest::newRow("a missing file is reported, the next one imported")
            << QStringList{"missing.txt", "c.csv"} << copyMove << int(Qt::NoModifier) << true << int(Qt::CopyAction)
            << ErrorStart(Path("missing.txt")) << QStringList{"c@x.y", ""};
    }
    void dropOfFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(int, actions);
        QFETCH(int, modifiers);
        QFETCH(bool, taken);
        QFETCH(int, action);
        QFETCH(QStringList, modals);
        QFETCH(QStringList, lines);
        StartProgram();
        TAnswerAll answer;
        auto data = FileDrag(Paths(files));
        const TDropResult result = DragAndDrop(data.get(), Qt::DropActions(actions), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(result.EnterAccepted, taken);
        QCOMPARE(result.DropAccepted, taken);
        QCOMPARE(int(result.Action), action);
        // The drop returns before anything is read: the file manager does not wait on a picker.
        QCOMPARE(List()->Count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_COMPARE_WITH_TIMEOUT(answer.Seen.size(), modals.size(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(List()->Lines(), lines, 20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Nothing more comes later (the paths are never pasted as text).
        QTest::qWait(50);
        QCOMPARE(List()->Lines(), lines);
        CompareSeen(answer.Seen, modals);
        for (const QString &file : Paths(files))
            QCOMPARE(QFile::exists(file), !file.endsWith(QStringLiteral("missing.txt")));
    }

    void dropOfTextStaysText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("plain text") << "x@y.z" << QStringList{};
        QTest::newRow("link to a web page")
            << "https://example.org/list.txt" << QStringList{"https://example.org/list.txt"};
        QTest::newRow("a file mixed with a web link")
            << "a.txt https://example.org/list.txt" << QStringList{"a.txt", "https://example.org/list.txt"};
    }
    void dropOfTextStaysText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        StartProgram();
        TAnswerAll answer;
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(FileDrag(Paths(urls))->urls());
        data.setText(text);
        const TDropResult result = DragAndDrop(&data, Qt::CopyAction | Qt::MoveAction);
        // The text area takes it as it takes any text.
        QVERIFY(result.EnterAccepted);
        QVERIFY(result.DropAccepted);
        QCOMPARE(List()->Lines(), QStringList{text});
        QTest::qWait(50);
        QCOMPARE(List()->Lines(), QStringList{text});
        QVERIFY(answer.Seen.isEmpty());
    }

    void dropDuringAFilterRunIsRefused()
    {
        StartProgram();
        TAnswerAll answer;
        QStringList lines;
        for (int i = 0; i < 150000; ++i)
            lines << (i % 3 ? QStringLiteral("u%1@x.y").arg(i) : QStringLiteral("bad %1").arg(i));
        SetLines(lines);
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        // Files and text alike, as the disabled page refuses every drop.
        auto files = FileDrag(Paths({"c.csv"}));
        auto text = std::make_unique<QMimeData>();
        text->setText(QStringLiteral("typed@x.y"));
        for (const QMimeData *data : {files.get(), text.get()}) {
            const TDropResult result = DragAndDrop(data, Qt::CopyAction | Qt::MoveAction);
            QVERIFY(!result.EnterAccepted);
            QVERIFY(!result.DropAccepted);
            QCOMPARE(result.Action, Qt::IgnoreAction);
        }
        QVERIFY(FmMain->IsFilterRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        QTest::qWait(50);
        QCOMPARE(List()->Count(), 100000);
        QVERIFY(!List()->Lines().contains(QStringLiteral("c@x.y")));
        QVERIFY(!List()->Lines().contains(QStringLiteral("typed@x.y")));
        // Once the run is over, the same drop is taken.
        QVERIFY(DragAndDrop(files.get(), Qt::CopyAction).DropAccepted);
        QTRY_COMPARE(List()->Line(100000), QStringLiteral("c@x.y"));
        QVERIFY(answer.Seen.isEmpty());
    }
};

SORVANTA_GUI_TEST_MAIN(TestFileImport)
#include "tst_fileimport.moc"
