// The result window after real runs: Save... and Ctrl+S write what it shows
// (read back here with Python's csv module, as a user's script would), and
// the window stays readable and reachable from the keyboard.

#include "common/uDataConst.h"
#include "forms/uFmInvalidEmails.h"
#include "support/uGuiTestSupport.h"
#include "support/uTestSupport.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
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
            QCOMPARE(rows[i + 1].value(1), ShownNote(i));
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
