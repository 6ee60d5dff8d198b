// sorvanta clean from the outside: wrong usage, inputs it cannot read and
// outputs it cannot write each end with their status and message and leave
// nothing written; the inputs are appended and filtered as the window does.

#include "cli/uCleanProcess.h"
#include "spreadsheet/uColumnRead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Drives the built program as a child process through RunSorvanta and checks its exit status, both
// output streams and the files it leaves. initTestCase writes the inputs once into a temporary
// folder that lives as long as the test object. The tests make that folder current or pass paths
// into it, and none changes the inputs, so they do not depend on each other's order. In the table
// of bad command lines, status 1 stands for wrong usage, 2 for an input that cannot be read and 3
// for an output that cannot be created.
class TTestCleanCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    // Ends the run with qFatal, since QVERIFY leaves a function by a plain return and so cannot be
    // used where a QString is returned.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a fixture");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Four lines ended by CR LF, LF, a lone CR and LF. The first two differ only in case and
        // the third is no address, so the filters have something to remove. The counts expected
        // below rest on this text: change it and they change too.
        Write(u"list.txt"_s, "a@b.example\r\nA@B.example\nnot an address\rc@d.example\n");
        Write(u"people.csv"_s, "name,mail\nAnn,ann@x.example\nBob,\"bob@y.example\"\n");
        // The length is given because QByteArray would otherwise stop at the first zero byte and
        // keep only "PK".
        Write(u"binary.csv"_s, QByteArray("PK\0\0binary\0stuff", 16));
        // Starts with the signature of a zip entry, so the file looks like a workbook until its
        // contents are read. sizeof counts the closing zero byte, hence the 1 taken off below.
        static const char broken[] = "PK\x03\x04 not really a zip file";
        Write(u"broken.xlsx"_s, QByteArray(broken, sizeof broken - 1));
        QVERIFY(QDir(FDir.path()).mkdir(u"folder"_s));
        // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
        // program that just opened it would hang instead of reporting an error.
        QVERIFY(::mkfifo(QFile::encodeName(FDir.filePath(u"fifo"_s)).constData(), 0600) == 0);
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no input") << QStringList{} << 1 << u"no input given"_s;
        QTest::newRow("unknown filter") << QStringList{u"list.txt"_s, u"--filter"_s, u"dedupe"_s} << 1
                                        << u"unknown filter \"dedupe\""_s;
        QTest::newRow("unknown option") << QStringList{u"--fast"_s, u"list.txt"_s} << 1
                                        << u"unknown option \"--fast\""_s;
        QTest::newRow("option without value") << QStringList{u"list.txt"_s, u"-o"_s} << 1
                                              << u"option \"-o\" needs a value"_s;
        QTest::newRow("include and exclude")
            << QStringList{u"list.txt"_s, u"--filter"_s, u"delete"_s, u"--include"_s, u"a"_s, u"--exclude"_s, u"b"_s}
            << 1 << u"not both"_s;
        QTest::newRow("include without delete")
            << QStringList{u"list.txt"_s, u"--filter"_s, u"invalid"_s, u"--include"_s, u"x"_s} << 1
            << u"\"--include\" belongs to --filter delete"_s;
        QTest::newRow("missing file") << QStringList{u"missing.txt"_s} << 2 << u"Cannot open file"_s;
        QTest::newRow("folder") << QStringList{u"folder"_s} << 2 << u"Cannot open file"_s;
        QTest::newRow("named pipe") << QStringList{u"fifo"_s} << 2 << u"Cannot open file"_s;
        QTest::newRow("binary through --column") << QStringList{u"binary.csv"_s, u"--column"_s, u"1"_s} << 2
                                                 << u"Cannot"_s;
        QTest::newRow("refused workbook") << QStringList{u"broken.xlsx"_s} << 2 << u"broken.xlsx"_s;
        QTest::newRow("wrong sheet") << QStringList{u"people.csv"_s, u"--sheet"_s, u"Mail"_s} << 2
                                     << u"has no sheet \"Mail\""_s;
        QTest::newRow("wrong column") << QStringList{u"people.csv"_s, u"--column"_s, u"phone"_s} << 2
                                      << u"has no column \"phone\""_s;
        // A file named by a filter counts as an input: the status is 2, as for a missing list.
        QTest::newRow("listed file missing")
            << QStringList{u"list.txt"_s, u"--filter"_s, u"listed"_s, u"missing.txt"_s} << 2 << u"Cannot open file"_s;
        QTest::newRow("output folder missing") << QStringList{u"list.txt"_s, u"-o"_s, u"nowhere/out.txt"_s} << 3
                                               << u"Cannot create file"_s;
        QTest::newRow("-o and --excel") << QStringList{u"list.txt"_s, u"-o"_s, u"a.txt"_s, u"--excel"_s, u"a.xlsx"_s}
                                        << 1 << u"give one"_s;
        QTest::newRow("workbook folder missing") << QStringList{u"list.txt"_s, u"--excel"_s, u"nowhere/a.xlsx"_s}
                                                 << 3 << u"Cannot create file"_s;
        QTest::newRow("removed folder missing")
            << QStringList{u"list.txt"_s, u"--filter"_s, u"invalid"_s, u"--removed"_s, u"nowhere/r.tsv"_s} << 3
            << u"Cannot create file"_s;
    }

    void badCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The child process inherits the current folder, which is what lets the rows use bare
        // names such as list.txt.
        QDir::setCurrent(FDir.path());
        // Named after the row, so that a file left by one row cannot make another fail.
        const QString out = FDir.filePath(u"out-%1.txt"_s.arg(QTest::currentDataTag()));
        QStringList args{u"clean"_s};
        args += arguments;
        // Rows with an output option of their own are passed as they stand. In "option without
        // value" a further -o would be taken as the missing value, and the error under test would
        // not arise.
        if (!arguments.contains(u"-o"_s) && !arguments.contains(u"--excel"_s))
            args += {u"-o"_s, out};
        const TCleanResult result = RunSorvanta(args);
        QCOMPARE(result.Status, status);
        // Looks for a part of the message only, so the rows need not spell out full paths or the
        // system's reasons.
        QVERIFY2(QString::fromUtf8(result.Err).contains(message), result.Err.constData());
        if (status == 1)
            QVERIFY(result.Err.contains("Usage: sorvanta clean"));
        QVERIFY(!QFile::exists(out));
    }

    // Inputs are appended as successive imports are, standard input among
    // them (a text import ends with the empty line it appends), and the list
    // goes out with Export To Text's bytes.
    void inputsInOrder()
    {
        QDir::setCurrent(FDir.path());
        const TCleanResult result = RunSorvanta(
            {u"clean"_s, u"list.txt"_s, u"-"_s, u"people.csv"_s, u"--column"_s, u"mail"_s, u"--header"_s},
            "from@stdin.example\nlast line without break");
        QCOMPARE(result.Status, 0);
        // list.txt gives 4 lines and an empty one, standard input 2 and an empty one, the mail
        // column 2 without its header and with no empty line: 5 + 3 + 2 = 10, the count expected
        // in the summary.
        QCOMPARE(result.Out, QByteArray("a@b.example\r\nA@B.example\r\nnot an address\r\nc@d.example\r\n\r\n"
                                        "from@stdin.example\r\nlast line without break\r\n\r\n"
                                        "ann@x.example\r\nbob@y.example\r\n"));
        QVERIFY(result.Err.contains("lines in: 10"));
        QVERIFY(result.Err.contains("lines out: 10"));
    }

    // The summary counts each filter's removals and reasons; --removed names
    // the filter of each removed line and its reason, tab-separated.
    void summaryAndRemoved()
    {
        QDir::setCurrent(FDir.path());
        const QString removed = FDir.filePath(u"removed.tsv"_s);
        const TCleanResult result = RunSorvanta({u"clean"_s, u"list.txt"_s, u"--filter"_s, u"duplicates"_s,
                                                 u"--filter"_s, u"malformed"_s, u"--removed"_s, removed});
        QCOMPARE(result.Status, 0);
        QCOMPARE(result.Out, QByteArray("A@B.example\r\nc@d.example\r\n"));
        QVERIFY2(result.Err.contains("lines in: 5\nduplicates: 1 removed\nmalformed: 2 removed\n"), result.Err);
        QFile file(removed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // A duplicate has an empty reason. The empty line's row has nothing between its tabs, and
        // it comes before "not an address" although it stands later in the list.
        QVERIFY2(text.startsWith("filter\tline\treason\r\nduplicates\ta@b.example\t\r\nmalformed\t\t"), text.constData());
        QVERIFY(text.contains("\r\nmalformed\tnot an address\t"));
        // The header and three removed lines, each ended by CR LF.
        QCOMPARE(text.count("\r\n"), 4);
    }

    // --excel saves the workbook Export To Excel makes (a header row, then a
    // line a row) under its name, and leaves nothing in the temporary folder.
    void workbookOutput()
    {
        QDir::setCurrent(FDir.path());
        QTemporaryDir temp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Gives the child a temporary folder of its own, so that the check for leftovers at the
        // end sees nothing from other programs.
        environment.insert(u"TMPDIR"_s, temp.path());
        const QString book = FDir.filePath(u"clean.xlsx"_s);
        const TCleanResult result = RunSorvanta(
            {u"clean"_s, u"list.txt"_s, u"--filter"_s, u"invalid"_s, u"--excel"_s, book, u"-q"_s}, {}, environment);
        QCOMPARE(result.Status, 0);
        QVERIFY(result.Out.isEmpty());
        QStringList cells;
        ColumnRead::ReadColumn(book, TFileKind::Workbook, {}, [&](QByteArrayView cell) {
            cells += QString::fromUtf8(cell);
        });
        // The header is read back as an ordinary cell. Both spellings of the first address stay,
        // as no duplicates filter was given.
        QCOMPARE(cells, (QStringList{u"Email"_s, u"a@b.example"_s, u"A@B.example"_s, u"c@d.example"_s}));
        QVERIFY(QDir(temp.path()).isEmpty());
    }

    // The window needs a display; without one it says where to go instead of
    // aborting in Qt's platform plugin.
    void windowWithoutDisplay()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        // A platform set here, such as offscreen, would let the window start without a display and
        // defeat the test.
        environment.remove(u"QT_QPA_PLATFORM"_s);
        const TCleanResult result = RunSorvanta({FDir.filePath(u"list.txt"_s)}, {}, environment);
        QCOMPARE(result.Status, 1);
        QVERIFY(result.Err.contains("sorvanta clean --help"));
        // Exactly one line break: the hint is a single line, with no further output from Qt around
        // it.
        QCOMPARE(result.Err.count('\n'), 1);
    }

    void help()
    {
        const TCleanResult result = RunSorvanta({u"clean"_s, u"--help"_s});
        QCOMPARE(result.Status, 0);
        // Help that was asked for goes to standard output with status 0, while the usage text
        // after a mistake is expected on standard error.
        QVERIFY(result.Out.startsWith("Usage: sorvanta clean"));
    }
};

// Runs without a GUI application, so the test itself needs no display.
QTEST_GUILESS_MAIN(TTestCleanCommand)
#include "tst_cleancommand.moc"
