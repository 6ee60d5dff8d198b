// Import From Text and Export To Text driven from the main window through
// their file dialogs, with real files.

#include "common/uDataConst.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"
#include "support/uGuiTestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace GuiTest;

namespace {

// Tests import and export on a running main window with files in a temporary folder that outlives
// the single tests. The usual path is to write a file, arm an answer for the file dialog, trigger
// the menu action, and compare the list or the written file afterwards. The answer must be armed
// before the trigger, because the trigger does not come back until the modal dialog is closed. For
// errors, the dialog is given a path it accepts, and in two tests the file or its folder is
// removed just after the choice.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // write returns the number of bytes taken, so a short write stops the test program here and
    // does not pass as a strange import result. An empty array is fine: 0 written equals size 0.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return path;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // The marker text keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE return from this helper only. A failure here is recorded, but the calling
// test goes on with its next line.
void Import(const QString &path)
{
    auto seen = ChooseFile(FmMain->ImportFromTextDialog(), path);
    Child<QAction>(FmMain, "actImportFromText")->trigger();
    QVERIFY(seen->Answered);
    QCOMPARE(seen->ObjectName, QStringLiteral("dlgImportFromText"));
}

}  // namespace

// FDir lives as long as the test object, so files from earlier tests and rows are still present.
// Writing a name again replaces its content, while exporting to an existing name brings up the
// question about replacing it.
class TestFileCommands : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

private slots:
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    void importAppends()
    {
        const QString abc = WriteFile(FDir, "abc.txt", "alpha\r\nbeta\r\ngamma\r\n");
        Import(abc);
        // Three lines that end in a break give four: the import leaves an empty line after them.
        QCOMPARE(List()->Lines(), (QStringList{"alpha", "beta", "gamma", ""}));
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 4"));
        Import(abc);
        // The second import starts after the empty line of the first and does not fill it, so 4 +
        // 4 lines make 8 and "alpha" comes again at index 4.
        QCOMPARE(List()->Count(), 8);
        QCOMPARE(List()->Line(4), QStringLiteral("alpha"));

        Child<TTextArea>(FmMain, "mmoEmails")->SetPlainText(QStringLiteral("delta"));  // typed without Enter
        QCOMPARE(List()->Text(), QStringLiteral("delta"));
        Import(abc);
        // With an unfinished last line the import starts on a new line, so "delta" and "alpha" are
        // not joined. Here no empty line is left at the end: 1 + 3 gives 4.
        QCOMPARE(List()->Lines(), (QStringList{"delta", "alpha", "beta", "gamma"}));
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), QStringLiteral("Email Count: 4"));
    }

    void dialogsReopenWithTheLastFile()
    {
        const QString first = WriteFile(FDir, "first.txt", "a@b.c\r\n");
        Import(first);
        QString offered;
        auto seen = AnswerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            // value(0) yields an empty string when nothing is selected, so a dialog that offers no
            // file fails the comparison below without an out of range access.
            offered = dialog->selectedFiles().value(0);
            static_cast<QDialog *>(dialog)->reject();
        });
        Child<QAction>(FmMain, "actImportFromText")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(offered, first);
        // The export dialog keeps its own name.
        seen = AnswerNextModal([&](QWidget *w) {
            offered = qobject_cast<QFileDialog *>(w)->selectedFiles().value(0);
            static_cast<QDialog *>(w)->reject();
        });
        Child<QAction>(FmMain, "actExportToText")->trigger();
        QVERIFY(seen->Answered);
        QVERIFY(offered != first);
        QCOMPARE(List()->Count(), 2);  // cancelling changed nothing
    }

    void importEndings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << QByteArray("a\nb") << QStringList{"a", "b", ""};
        QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a", "b", ""};
        // LF followed by CR counts as two breaks, unlike CR LF: the first ends "a", the second
        // ends an empty line.
        QTest::newRow("LF CR") << QByteArray("a\n\rb") << QStringList{"a", "", "b", ""};
        QTest::newRow("empty file") << QByteArray() << QStringList{""};
        // The length 16 is needed because the text holds zero bytes; without it the array would
        // end after three. The literal is split after the mark because a hex escape takes in the
        // hex digits that follow, and "a" is one.
        QTest::newRow("UTF-16 with mark") << QByteArray("\xff\xfe"
                                                        "a\0@\0b\0.\0c\0\r\0\n\0",
                                                        16)
                                          << QStringList{"a@b.c", ""};
        QTest::newRow("csv line") << QByteArray("a@b.c,d@e.f\r\n") << QStringList{"a@b.c,d@e.f", ""};
    }
    void importEndings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        // The .csv name changes nothing for this command: the rows are read as plain lines, and
        // the comma in the last one does not split it.
        Import(WriteFile(FDir, "endings.csv", bytes));
        QCOMPARE(List()->Lines(), lines);
    }

    // Files holding characters the list uses for the labels of its long
    // lines, imported one after the other: each line shows as it came or cut
    // with a label, and Export To Text writes back both files byte for byte.
    void labelCharactersComeBackAsTheyCame_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        const auto plane16 = [](char32_t c) { return QStringView(QChar::fromUcs4(c)).toUtf8(); };
        const QByteArray longLine(20000, 'a');
        QTest::newRow("a short line with the long line's label character")
            << (longLine + "\r\n") << ("short" + plane16(0x100000) + "line@x.y\r\n");
        QTest::newRow("long lines in both, the second's shown start holding the first's")
            << (longLine + "\r\nb@c.d\r\n")
            << (plane16(0x100000) + plane16(0x100001) + QByteArray(30000, 'z') + plane16(0x100000) + "\r\n");
        QByteArray all;
        // The loop covers 65534 characters and leaves out the last two code points of the plane,
        // which are noncharacters. With the whole range already in the first file, the long line
        // of the second must still be cut and come back intact.
        for (char32_t c = 0x100000; c <= 0x10FFFD; ++c)
            all += plane16(c) + "\r\n";
        QTest::newRow("every plane-16 character, then a long line")
            << all << (QByteArray(600 * 1024, 'q') + "\r\n" + plane16(0x100000) + "\r\n");
    }
    void labelCharactersComeBackAsTheyCame()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        Import(WriteFile(FDir, "first.txt", first));
        Import(WriteFile(FDir, "second.txt", second));
        auto *area = Child<TTextArea>(FmMain, "mmoEmails");
        // Without a cut line the byte comparison at the end would prove nothing about labels.
        QVERIFY(area->HasHiddenText());
        for (int i = 0; i < area->LineCount(); ++i)
            QVERIFY2(area->StoredLineBytes(i).size() <= 2 * TLongLines::ShownBytes, "a long line shown whole");
        // The row's tag names the file, so rows do not export over each other and no question
        // about replacing comes up.
        const QString path = FDir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".txt");
        auto seen = ChooseFile(FmMain->ExportToTextDialog(), path);
        Child<QAction>(FmMain, "actExportToText")->trigger();
        QVERIFY(seen->Answered);
        // So is the empty line each import leaves after its lines.
        const QByteArray written = ReadFile(path);
        // Comparing sizes first gives a short message for very large files. The 4 extra bytes are
        // two CR LF pairs, one for the empty line after each import.
        QCOMPARE(written.size(), first.size() + second.size() + 4);
        QCOMPARE(written, first + "\r\n" + second + "\r\n");
    }

    void exportWritesEveryLine()
    {
        List()->Append(QStringLiteral("alpha\r\nbeta"));
        const QString path = FDir.filePath("out.txt");
        auto seen = ChooseFile(FmMain->ExportToTextDialog(), path);
        Child<QAction>(FmMain, "actExportToText")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->ObjectName, QStringLiteral("dlgExportToText"));
        // The list was filled without a final break, yet the export ends its last line with CR LF
        // too.
        QCOMPARE(ReadFile(path), QByteArray("alpha\r\nbeta\r\n"));
        QCOMPARE(List()->Count(), 2);

        // Choosing it again asks before replacing it; the file then holds only the new list.
        List()->Clear();
        List()->Append(QStringLiteral("gamma"));
        // Filled in by the callback below, since the question can be armed only when the file
        // dialog is already up. It stays null if that callback does not run, hence the null check
        // before Answered.
        std::shared_ptr<TSeen> question;
        seen = ChooseFile(FmMain->ExportToTextDialog(), path,
                          [&](QFileDialog *) { question = AnswerNextBox(QMessageBox::Yes); });
        Child<QAction>(FmMain, "actExportToText")->trigger();
        QVERIFY(seen->Answered);
        QVERIFY(question && question->Answered);
        QCOMPARE(ReadFile(path), QByteArray("gamma\r\n"));
    }

    // The command reached through its dialog with a file that goes wrong
    // once the dialog has found it there (`afterChoice`), answering the error
    // report that follows.
    std::shared_ptr<TSeen> RunWithFailingFile(QFileDialog *dialog, const char *command, const QString &path,
                                              std::function<void()> afterChoice)
    {
        // The callback captures by value, so it shares this outer pointer and stores the report
        // through it for the code after the trigger to find.
        auto report = std::make_shared<std::shared_ptr<TSeen>>();
        auto seen = ChooseFile(dialog, path, [=](QFileDialog *d) {
            // filesSelected comes after the dialog has accepted the file, so its own check for
            // existence has passed. The single shot keeps the hook from firing again when the same
            // dialog is used later.
            if (afterChoice)
                connect(d, &QFileDialog::filesSelected, d, afterChoice, Qt::SingleShotConnection);
            *report = AnswerNextBox(QMessageBox::Ok);
        });
        Child<QAction>(FmMain, command)->trigger();
        // QVERIFY expands to a plain return, which does not compile in a function with a return
        // value; the lambda gives it a void function to leave.
        [&] { QVERIFY(seen->Answered); }();
        return *report ? *report : std::make_shared<TSeen>();
    }

    void importErrorLeavesTheListAsItWas()
    {
        List()->Append(QStringLiteral("keep@me.com"));
        const QString gone = WriteFile(FDir, "gone.txt", "x@y.z\r\n");
        auto seen =
            RunWithFailingFile(FmMain->ImportFromTextDialog(), "actImportFromText", gone, [=] { QFile::remove(gone); });
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->Text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(gone));
        QCOMPARE(seen->Icon, QMessageBox::Critical);
        QCOMPARE(List()->Lines(), QStringList{"keep@me.com"});
    }

    // A named pipe without a writer would block the first read for good.
    void importOfANamedPipeIsRefused()
    {
        List()->Append(QStringLiteral("keep@me.com"));
        const QString pipe = FDir.filePath("pipe.txt");
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // The empty function means no hook is set: the pipe is unusable from the start and needs
        // no spoiling.
        auto seen = RunWithFailingFile(FmMain->ImportFromTextDialog(), "actImportFromText", pipe, {});
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->Text, QStringLiteral("Cannot open file \"%1\". It is a named pipe, not a file.").arg(pipe));
        QCOMPARE(List()->Lines(), QStringList{"keep@me.com"});
    }

    void exportErrorLeavesTheFileAsItWas()
    {
        List()->Append(QStringLiteral("new@list.com"));
        const QString folder = FDir.filePath("missing-folder");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/out.txt");
        auto seen = RunWithFailingFile(FmMain->ExportToTextDialog(), "actExportToText", path,
                                       [=] { QDir(folder).removeRecursively(); });
        QTRY_VERIFY(seen->Answered);
        // Only the start is compared, as the reason after it comes from the system.
        QVERIFY2(seen->Text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)),
                 qPrintable(seen->Text));
        QVERIFY(!QFile::exists(path));
    }

    void ctrlODuringARun()
    {
        // Lines imported during a run come after every line the worker walks:
        // they survive, and the worker still removes exactly what it reports.
        QStringList lines;
        // Lines whose number divides by 3 are invalid: 50000 go and 100000 stay. The size also
        // keeps the run alive long enough for the shortcut and the dialog to happen during it.
        for (int i = 0; i < 150000; ++i)
            lines << (i % 3 ? QStringLiteral("u%1@x.y").arg(i) : QStringLiteral("bad %1").arg(i));
        List()->Append(lines.join(QStringLiteral("\r\n")));
        const QString extra = WriteFile(FDir, "extra.txt", "not an address\r\nalso bad\r\n");
        Child<QAction>(FmMain, "actFilterInvalid")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        auto seen = ChooseFile(FmMain->ImportFromTextDialog(), extra);
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(seen->Answered);
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 60000);
        const QStringList after = List()->Lines();
        // The 3 are the two imported lines and the empty line after them. Both are invalid
        // addresses, so finding them here shows that the running filter did not reach them.
        QCOMPARE(after.size(), 100000 + 3);
        QCOMPARE(after.mid(100000), (QStringList{"not an address", "also bad", ""}));
        QCOMPARE(after.first(), QStringLiteral("u1@x.y"));
        QCOMPARE(after.at(99999), QStringLiteral("u149999@x.y"));
    }
};

SORVANTA_GUI_TEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
