// The program as the desktop starts it: the command line's file arguments,
// and --help, --version and wrong options of the real program.

#include "common/uDataConst.h"
#include "support/uGuiTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

using namespace GuiTest;

// Tests the command line at two levels. The file arguments go straight to
// AppStart::ParseCommandLine in this process, while the option rows start the built executable and
// judge its exit code and output. FDir is shared by all rows and is ready from construction, since
// commandLineArguments_data already builds absolute paths from it. The tests create no file in it,
// so the expected paths are those of names that do not exist.
class TestDesktopFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    QString Path(const QString &name) const { return FDir.filePath(name); }
    // Turns the expected short names into absolute paths in FDir; a name holding "://" is taken as
    // a URL and kept as it is.
    QStringList Paths(const QStringList &names) const
    {
        QStringList paths;
        for (const QString &name : names)
            paths << (name.contains(QStringLiteral("://")) ? name : Path(name));
        return paths;
    }

private slots:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    // ---- the command line ----

    void commandLineArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("none") << QStringList{} << QStringList{};
        // The comparison is by exact string, so "./c.csv" must come back without its "./", as
        // FDir's path followed by "/c.csv".
        QTest::newRow("relative to the working folder")
            << QStringList{"a.txt", "./c.csv"} << QStringList{"a.txt", "c.csv"};
        QTest::newRow("absolute") << QStringList{FDir.filePath("a.txt")} << QStringList{"a.txt"};
        QTest::newRow("file URL") << QStringList{QUrl::fromLocalFile(FDir.filePath("book.xlsx")).toString()}
                                  << QStringList{"book.xlsx"};
        // After "--" nothing is an option any more, so the leading dash belongs to the file name.
        QTest::newRow("a name like an option, after --") << QStringList{"--", "-dash.txt"} << QStringList{"-dash.txt"};
    }
    void commandLineArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        const QString before = QDir::currentPath();
        // Relative names resolve against the working folder of the whole process. It is changed
        // for the parse alone and put back before QCOMPARE, which leaves the function on a
        // mismatch.
        QVERIFY(QDir::setCurrent(FDir.path()));
        const QStringList parsed = AppStart::ParseCommandLine(QStringList{QStringLiteral("sorvanta")} + arguments);
        QDir::setCurrent(before);
        QCOMPARE(parsed, Paths(files));
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output");
        const QStringList help{"Usage: ", "[FILE...]", DataConst::CommandLineFilesHelp, "--version"};
        // The newline right after the version is part of the expected text, so nothing may follow
        // the number on its line.
        const QStringList version{QStringLiteral("sorvanta ") + DataConst::AppVersion + u'\n'};
        // Without any window system: these two must not need one.
        QTest::newRow("--help") << QStringList{"--help"} << false << 0 << help;
        QTest::newRow("-h") << QStringList{"-h"} << false << 0 << help;
        QTest::newRow("--help after a file") << QStringList{"a.txt", "--help"} << false << 0 << help;
        QTest::newRow("--version") << QStringList{"--version"} << false << 0 << version;
        QTest::newRow("-v") << QStringList{"-v"} << false << 0 << version;
        QTest::newRow("unknown option") << QStringList{"--no-such-option"} << true << 1
                                        << QStringList{"Unknown option 'no-such-option'"};
        QTest::newRow("unknown option, no display")
            << QStringList{"--bogus"} << false << 1 << QStringList{"Unknown option 'bogus'"};
        // "-style fusion" is an option that Qt itself understands; it must neither be reported nor
        // hide the unknown one behind it.
        QTest::newRow("unknown option beside Qt's own")
            << QStringList{"-style", "fusion", "--bogus"} << false << 1 << QStringList{"Unknown option 'bogus'"};
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child would otherwise inherit the display of the machine that runs the test, and the
        // rows without a display would prove nothing.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SORVANTA_EXECUTABLE), arguments);
        // The program ends by itself: no window waits for an answer.
        QVERIFY(program.waitForFinished(30000));
        // Both streams are joined, so a row does not say on which of them its text appears.
        const QString out = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        // An exit code means something only after a normal exit, so this comes before the code is
        // compared.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(out));
        for (const QString &text : output)
            QVERIFY2(out.contains(text), qPrintable(out));
    }
};

SORVANTA_GUI_TEST_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
