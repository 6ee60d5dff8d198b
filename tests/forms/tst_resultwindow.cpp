// The result window after real runs: Save... and Ctrl+S write what it shows
// (read back here with Python's csv module, as a user's script would), and
// the window stays readable and reachable from the keyboard.

#include "common/uDataConst.h"
#include "forms/uFmInvalidEmails.h"
#include "support/uGuiTestSupport.h"
#include "support/uTestSupport.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QToolTip>
#include <QClipboard>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>

using namespace GuiTest;
using namespace Qt::StringLiterals;

namespace {

TTextArea *ResultArea()
{
    return Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails");
}

QStringList ResultLines()
{
    const QString text = ResultArea()->PlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

// What a screen reader hears of line i's reason, the caret moved there by keys.
QString HeardReason(int line)
{
    QTest::keyClick(ResultArea(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < line; ++i)
        QTest::keyClick(ResultArea(), Qt::Key_Down);
    // The caret's move is told once the area has caught up on screen.
    ResultArea()->viewport()->repaint();
    return QAccessible::queryAccessibleInterface(ResultArea())->text(QAccessible::Description);
}

// The note the window shows beside line i.
QString ShownNote(int line)
{
    const long length = ResultArea()->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, (unsigned long)line, 0L);
    QByteArray text(length, Qt::Uninitialized);
    ResultArea()->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, (unsigned long)line, text.data());
    return QString::fromUtf8(text);
}

// The rows Python's csv module reads from a file written as tab-separated.
QList<QStringList> ReadWithPython(const QString &path)
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s,
                                         u"import csv, json, sys\n"
                                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                         "    print(json.dumps(list(csv.reader(f, delimiter='\\t'))))\n"_s,
                                         path});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        qFatal("python3: %s", python.readAllStandardError().constData());
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestResultWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    // A run with reasons saves a tab-separated file of each line and its
    // reason, the lines exactly as they were; by the button and by Ctrl+S.
    void saveWithReasons_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Save... button") << false;
        QTest::newRow("Ctrl+S") << true;
    }
    void saveWithReasons()
    {
        QFETCH(bool, byKey);
        const QStringList lines{u"good@x.y"_s,
                                u"tab\tinside@x.y"_s,
                                u"say \"hi\"@x.y"_s,
                                u"\"starts quoted"_s,
                                u"\u540d\u524d with space@x.y"_s,
                                u"no at sign"_s,
                                u"two@@x.y"_s,
                                u"also@good.example"_s};
        SetLines(lines);
        Child<QAction>(FmMain, "actFilterMalformed")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 20000);
        const QStringList removed = ResultLines();
        QVERIFY(removed.size() >= 5);
        QVERIFY(removed.contains(u"tab\tinside@x.y"_s));

        const QString path = FDir.filePath(QStringLiteral("malformed-%1.tsv").arg(byKey));
        auto seen = ChooseFile(FmInvalidEmails->SaveDialog(), path);
        if (byKey) {
            FmInvalidEmails->activateWindow();
            QTest::keyClick(ResultArea(), Qt::Key_S, Qt::ControlModifier);
        } else {
            QTest::mouseClick(Child<QPushButton>(FmInvalidEmails, "btnSave"), Qt::LeftButton);
        }
        QVERIFY(seen->Answered);
        const QList<QStringList> rows = ReadWithPython(path);
        QCOMPARE(rows.size(), removed.size() + 1);
        QCOMPARE(rows[0], (QStringList{u"line"_s, u"reason"_s}));
        for (int i = 0; i < removed.size(); ++i) {
            QCOMPARE(rows[i + 1].value(0), removed[i]);
            QCOMPARE(DataConst::ResultReasonOfLine.arg(rows[i + 1].value(1)), HeardReason(i));
            QVERIFY(!rows[i + 1].value(1).isEmpty());
        }

        // Copying from the window still copies the lines alone.
        ResultArea()->selectAll();
        ResultArea()->copy();
        QCOMPARE(QApplication::clipboard()->text(), removed.join(u'\n'));
    }

    // A run without reasons saves one line per removed line, as Export To
    // Text writes the list.
    void saveWithoutReasons()
    {
        SetLines({u"a@x.y"_s, u"\u00e9@x.y"_s, u"A@X.Y"_s, u"\u00c9@x.y"_s, u"b@x.y"_s});
        Child<QAction>(FmMain, "actFilterDuplicate")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 20000);
        const QString path = FDir.filePath(u"duplicates.txt"_s);
        auto seen = ChooseFile(FmInvalidEmails->SaveDialog(), path);
        QTest::mouseClick(Child<QPushButton>(FmInvalidEmails, "btnSave"), Qt::LeftButton);
        QVERIFY(seen->Answered);
        QCOMPARE(ReadFile(path), (ResultLines().join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    }

    // The reasons' column takes at most a third of the window; a longer
    // reason is elided there and whole in the line's tooltip and the summary.
    // The window has the keyboard focus once a run shows it, and Escape
    // closes it from any of its parts.
    void readableAndReachable_data()
    {
        QTest::addColumn<QString>("escapeFrom");
        QTest::newRow("Escape in the list") << "mmoInvalideEmails";
        QTest::newRow("Escape on Save...") << "btnSave";
        QTest::newRow("Escape on Close") << "btnClose";
    }
    void readableAndReachable()
    {
        QFETCH(QString, escapeFrom);
        SetLines({u"no at sign"_s, u"bad\u00a0space@x.y"_s, u"ok@x.y"_s});
        Child<QAction>(FmMain, "actFilterMalformed")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 20000);
        QVERIFY(FmInvalidEmails->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ResultArea()));

        const int margin = ResultArea()->marginWidth(1);
        QVERIFY2(margin > 0 && margin <= FmInvalidEmails->width() / 3, qPrintable(QString::number(margin)));
        const QString whole = HeardReason(0).section(u": "_s, 1);
        QVERIFY(!whole.isEmpty());
        const QString shown = ShownNote(0);
        QVERIFY(shown == whole || (shown.endsWith(u'\u2026') && whole.startsWith(shown.chopped(1))));
        QVERIFY(Child<QLabel>(FmInvalidEmails, "lblNotes")->text().contains(whole));
        // Narrower: the column follows, the note shows less of itself.
        FmInvalidEmails->resize(300, FmInvalidEmails->height());
        QVERIFY(ResultArea()->marginWidth(1) <= 100);
        QVERIFY(ShownNote(0).size() < whole.size());
        const int y = int(ResultArea()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL)) / 2;
        QHelpEvent help(QEvent::ToolTip, QPoint(200, y), ResultArea()->viewport()->mapToGlobal(QPoint(200, y)));
        QApplication::sendEvent(ResultArea()->viewport(), &help);
        QCOMPARE(QToolTip::text(), whole);

        QWidget *from = Child<QWidget>(FmInvalidEmails, qPrintable(escapeFrom));
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Escape);
        QVERIFY(!FmInvalidEmails->isVisible());
    }

    // Under a dark palette the reasons' column is dark with light text, as
    // the list beside it.
    void notesFollowADarkPalette()
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(25, 25, 25));
        dark.setColor(QPalette::Text, QColor(235, 235, 235));
        dark.setColor(QPalette::Button, QColor(45, 45, 45));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        const QPalette before = QApplication::palette();
        // The desktop's colours as the program starts.
        StopProgram();
        QApplication::setPalette(dark);
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        StartProgram();
        SetLines({u"no at sign"_s, u"ok@x.y"_s});
        Child<QAction>(FmMain, "actFilterMalformed")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(FmInvalidEmails));
        const QImage image = ResultArea()->viewport()->grab().toImage();
        const int margin = ResultArea()->marginWidth(1);
        const int lineHeight = int(ResultArea()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        // The column's background, and the lightest of its text.
        int lightest = 0;
        for (int x = 0; x < margin; ++x)
            for (int y = 0; y < lineHeight; ++y)
                lightest = std::max(lightest, QColor(image.pixel(x, y)).lightness());
        QVERIFY2(QColor(image.pixel(1, lineHeight - 1)).lightness() < 80,
                 qPrintable(QColor(image.pixel(1, lineHeight - 1)).name()));
        QVERIFY2(lightest > 150, qPrintable(QString::number(lightest)));
        // Below the last line too.
        const QColor below(image.pixel(1, lineHeight * 3));
        QVERIFY2(below.lightness() < 80, qPrintable(below.name()));
    }

    // A file that cannot be written is an error, with the file's path.
    void saveFailureIsAnError()
    {
        SetLines({u"a@x.y"_s, u"a@x.y"_s});
        Child<QAction>(FmMain, "actFilterDuplicate")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 20000);
        const QString path = FDir.filePath(u"missing-folder/result.txt"_s);
        const QString error = TestSupport::ErrorOf([&] { FmInvalidEmails->SaveTo(path); });
        QVERIFY2(error.startsWith(DataConst::CannotCreateFile.arg(path, QString()).left(30)), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }
};

SORVANTA_GUI_TEST_MAIN(TestResultWindow)
#include "tst_resultwindow.moc"
