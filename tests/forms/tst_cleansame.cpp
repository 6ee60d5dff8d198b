// The window and `sorvanta clean` give the same results: each filter, and a
// chain of them, run on the same inputs through the window's real commands
// and through the command line, compared byte for byte: the exported list and
// the lines each run removed.

#include "cli/uCleanProcess.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmInvalidEmails.h"
#include "support/uGuiTestSupport.h"
#include "textarea/uTextArea.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace GuiTest;
using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, the same as a file with nothing in it. The callers
// therefore check first that the dialog was answered or that the command line exited with 0.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One step of a row: a filter by its command-line name, with what the
// window's dialog or file chooser is given.
struct TStep
{
    // Serves twice: as the key that picks the window's command and, unchanged, as the value after
    // --filter.
    QString Name;
    // For listed this is a bare file name, which both sides resolve inside FDir.
    QString First;   // delete: include; listed: the file
    QString Second;  // delete: exclude
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<TStep>)

class TTestCleanSame : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    // Gives back the full path of the fixture. A short write counts as a failure too, and qFatal
    // ends the whole program, since no row means anything without its input.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        // Opened without QIODevice::Text, so the mixed line ends of the fixtures reach the disk
        // exactly as written.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a fixture");
        return path;
    }

    // The window: the file imported by Import From Text, the steps run by
    // their commands; gives the exported bytes and each run's removed lines.
    void ThroughWindow(const QString &input, const std::vector<TStep> &steps, QByteArray &exported,
                       QList<QByteArray> &removed)
    {
        // One window serves all rows, so the lines left by the row before must go first.
        List()->Clear();
        // The answer has to be arranged before the trigger: the command returns only once its
        // dialog is closed, which is why Answered can be checked on the very next line.
        auto seen = ChooseFile(FmMain->ImportFromTextDialog(), input);
        Child<QAction>(FmMain, "actImportFromText")->trigger();
        // A failed QVERIFY leaves only this method, so the caller has to ask currentTestFailed
        // before it uses the results.
        QVERIFY(seen->Answered);
        for (const TStep &step : steps) {
            if (step.Name == u"delete") {
                AnswerNextModal([step](QWidget *w) {
                    auto *dialog = qobject_cast<TFmDeleteEmails *>(w);
                    QVERIFY(dialog);
                    Child<QLineEdit>(dialog, "edtInclude")->setText(step.First);
                    Child<QLineEdit>(dialog, "edtExclude")->setText(step.Second);
                    // An empty Second means include. The command line arguments are chosen by the
                    // same test, so both sides run the same mode: "shop test" with no Second is
                    // include, no First with "example" is exclude.
                    Child<QRadioButton>(dialog, step.Second.isEmpty() ? "rbInclude" : "rbExclude")->setChecked(true);
                    Child<QPushButton>(dialog, "btnOK")->click();
                });
                Child<QAction>(FmMain, "actDeleteEmails")->trigger();
            } else if (step.Name == u"listed") {
                ChooseFile(FmMain->DeleteListedDialog(), FDir.filePath(step.First));
                Child<QAction>(FmMain, "actDeleteListed")->trigger();
            } else {
                // A name that is not in this table gives a null action name, so a new filter needs
                // an entry here besides its data row.
                static const QHash<QString, const char *> commands{{u"invalid"_s, "actFilterInvalid"},
                                                                   {u"duplicates"_s, "actFilterDuplicate"},
                                                                   {u"malformed"_s, "actFilterMalformed"},
                                                                   {u"extract"_s, "actExtractEmails"},
                                                                   {u"role"_s, "actFilterRoleAccounts"},
                                                                   {u"disposable"_s, "actFilterDisposableDomains"},
                                                                   {u"lookalike"_s, "actFilterLookalikeDomains"},
                                                                   {u"fix-typos"_s, "actFixDomainTypos"}};
                Child<QAction>(FmMain, commands.value(step.Name))->trigger();
            }
            // The run goes on after the trigger has returned. The result window may be read, and
            // the next step started, only when it is over.
            QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
            QByteArray lines = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->Bytes().toByteArray();
            // Ends the last line like the others, as the command line side adds a line feed after
            // each line: "a\nb" becomes "a\nb\n". A run that removed nothing stays empty.
            if (!lines.isEmpty() && !lines.endsWith('\n'))
                lines += '\n';
            // Adds one entry per step, even an empty one, so that the index of an entry is the
            // index of its step.
            removed += lines;
            FmInvalidEmails->close();
        }
        const QString out = FDir.filePath(u"window-out.txt"_s);
        // The rows share this name. Without the removal, a failed export could be taken for a good
        // one by reading the file of an earlier row.
        QFile::remove(out);
        auto saved = ChooseFile(FmMain->ExportToTextDialog(), out);
        Child<QAction>(FmMain, "actExportToText")->trigger();
        QVERIFY(saved->Answered);
        exported = ReadAll(out);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        StartProgram();
        // Mixes CRLF, LF and a lone CR, and repeats addresses in other letter case. The c after
        // \xBC is written \x63 because a plain c is a hex digit and would be read as part of the
        // escape before it.
        Write(u"mixed.txt"_s,
              "Ann@Example.com\r\nann@example.com\nbob@test.example\rnot an address\n"
              "To: Carol <carol@c.example>, dave@d.example\n\"test\\\xC2\xA9\"@iana.org\n"
              "jos\xC3\xA9@b\xC3\xBC\x63her.example\nBOB@TEST.EXAMPLE\nsales@shop.example\n"
              "x@y\ninfo@shop.example, other@shop.example\nx@mail.mailinator.com\njoe@gma\xD1\x96l.com\n"
              "kim@gmial.com\nKim@Gmail.con\nnoreply+x@shop.example\n");
        Write(u"empty.txt"_s, "");
        Write(u"suppress.txt"_s, "BOB@test.example\nshop.example\n");
    }

    void cleanupTestCase() { StopProgram(); }

    void sameAsWindow_data()
    {
        QTest::addColumn<std::vector<TStep>>("steps");
        QTest::newRow("invalid") << std::vector<TStep>{{u"invalid"_s}};
        QTest::newRow("duplicates") << std::vector<TStep>{{u"duplicates"_s}};
        QTest::newRow("malformed") << std::vector<TStep>{{u"malformed"_s}};
        QTest::newRow("extract") << std::vector<TStep>{{u"extract"_s}};
        QTest::newRow("delete, include") << std::vector<TStep>{{u"delete"_s, u"shop test"_s, {}}};
        QTest::newRow("delete, exclude") << std::vector<TStep>{{u"delete"_s, {}, u"example"_s}};
        QTest::newRow("listed") << std::vector<TStep>{{u"listed"_s, u"suppress.txt"_s}};
        QTest::newRow("role") << std::vector<TStep>{{u"role"_s}};
        QTest::newRow("disposable") << std::vector<TStep>{{u"disposable"_s}};
        QTest::newRow("lookalike") << std::vector<TStep>{{u"lookalike"_s}};
        QTest::newRow("fix-typos") << std::vector<TStep>{{u"fix-typos"_s}};
        // Each filter works on what the one before it left, so the order of the steps is part of
        // the test.
        QTest::newRow("extract, duplicates, malformed")
            << std::vector<TStep>{{u"extract"_s}, {u"duplicates"_s}, {u"malformed"_s}};
    }

    void sameAsWindow()
    {
        QFETCH(std::vector<TStep>, steps);
        const QString input = FDir.filePath(u"mixed.txt"_s);
        QByteArray exported;
        QList<QByteArray> windowRemoved;
        ThroughWindow(input, steps, exported, windowRemoved);
        // Stops here after a failure in the window, rather than comparing half-filled results.
        if (QTest::currentTestFailed())
            return;

        const QString removedFile = FDir.filePath(u"removed.tsv"_s);
        QStringList args{u"clean"_s, input, u"--removed"_s, removedFile, u"-q"_s};
        for (const TStep &step : steps) {
            // Each filter is followed directly by its own argument, as in --filter delete
            // --include "shop test", and the filters keep the order of the steps.
            args += {u"--filter"_s, step.Name};
            if (step.Name == u"listed")
                args += FDir.filePath(step.First);
            if (step.Name == u"delete")
                args += step.Second.isEmpty() ? QStringList{u"--include"_s, step.First}
                                              : QStringList{u"--exclude"_s, step.Second};
        }
        const TCleanResult result = RunSorvanta(args);
        QCOMPARE(result.Status, 0);
        QCOMPARE(result.Out, exported);

        // Each removed line as the result window listed it, run by run.
        QList<QByteArray> cliRemoved(qsizetype(steps.size()));
        const QList<QByteArray> rows = ReadAll(removedFile).split('\n');
        // Row 0 is the heading. A file that ends in a line feed gives one empty last row, which is
        // skipped below.
        for (qsizetype r = 1; r < rows.size(); ++r) {
            QByteArray row = rows[r];
            if (row.endsWith('\r'))
                row.chop(1);
            if (row.isEmpty())
                continue;
            const qsizetype tab = row.indexOf('\t');
            const QByteArray filter = row.left(tab);
            // Takes what lies between the first and the last tab, so a tab inside the line
            // survives. With tabs at 7 and 11, as after "invalid" and "x@y", it takes 3 bytes from
            // 8.
            QByteArray line = row.mid(tab + 1, row.lastIndexOf('\t') - tab - 1);
            if (line.startsWith('"')) {
                // Undoes the quoting of a field: the outer quotes go first, then each doubled
                // quote becomes one, so """a""@b.org" gives "a"@b.org.
                line = line.mid(1, line.size() - 2);
                line.replace("\"\"", "\"");
            }
            // the runs come in order; find the first of that name still open
            qsizetype k = 0;
            for (qsizetype i = 0; i < qsizetype(steps.size()); ++i)
                if (steps[size_t(i)].Name == QString::fromUtf8(filter)) {
                    k = i;
                    break;
                }
            // Lines are joined in the order of the file, so the comparison below covers the order
            // of removal as well as the lines.
            cliRemoved[k] += line + '\n';
        }
        QCOMPARE(cliRemoved, windowRemoved);
    }
};

SORVANTA_GUI_TEST_MAIN(TTestCleanSame)
#include "tst_cleansame.moc"
