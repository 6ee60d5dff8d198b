// Filter Dead Domains through the main window, against a dnsmasq of the
// test's own on 127.0.0.1 named by SORVANTA_DNS_SERVER: the question before
// the run, the run, the result window with its notes and summary, the box
// when no server answers. Run as root, the test runs in a network namespace
// where only loopback is up.

#include "common/uDataConst.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "support/uGuiTestSupport.h"
#include "support/uTestDnsServers.h"
#include "textarea/uAddressList.h"
#include "textarea/uTextArea.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

using namespace GuiTest;
using namespace TestDns;

namespace {

QStringList ResultLines()
{
    const QString text = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails")->PlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

QStringList ResultNotes(int lines)
{
    auto *result = Child<TTextArea>(FmInvalidEmails, "mmoInvalideEmails");
    QStringList notes;
    for (int i = 0; i < lines; ++i) {
        const long length =
            result->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, i, static_cast<char *>(nullptr));
        QByteArray bytes(length, Qt::Uninitialized);
        result->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, i, bytes.data());
        notes << QString::fromUtf8(bytes);
    }
    return notes;
}

}  // namespace

class TestDeadDomainCommand : public QObject
{
    Q_OBJECT

    TDnsmasq FDnsmasq;

private slots:
    void initTestCase()
    {
        QVERIFY2(FDnsmasq.Start({QStringLiteral("--mx-host=live.test,mail.live.test,10"),
                                 QStringLiteral("--host-record=aonly.test,127.0.0.2"),
                                 QStringLiteral("--txt-record=nomail.test,nothing")}),
                 qPrintable(FDnsmasq.Error()));
        qputenv("SORVANTA_DNS_SERVER", FDnsmasq.Address().toUtf8());
    }
    void init() { StartProgram(); }
    void cleanup() { StopProgram(); }

    // From the keyboard: Alt+I, D; the question names the count and the
    // server; Yes runs, and the result window lists what went and why.
    void runFromTheMenu()
    {
        SetLines({"ann@live.test", "bob@gone.test", "not an address", "cy@AONLY.test", "dee@nomail.test",
                  "Eve@Gone.Test", "fay@live.test"});
        const QStringList before = FDnsmasq.Questions();
        auto seen = AnswerNextBox(QMessageBox::Yes);
        QTest::keyClick(Child<TTextArea>(FmMain, "mmoEmails"), Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->Title, DataConst::HintCaption);
        QCOMPARE(seen->Icon, QMessageBox::Question);
        QCOMPARE(seen->Text, DataConst::ConfirmDeadDomains.arg(4).arg(FDnsmasq.Address()));
        QTRY_VERIFY(FmInvalidEmails->isVisible());
        QTRY_VERIFY(!FmMain->IsFilterRunning());
        QCOMPARE(FmInvalidEmails->windowTitle(), DataConst::TitleDeadDomains);
        QCOMPARE(List()->Lines(), (QStringList{"ann@live.test", "not an address", "cy@AONLY.test", "fay@live.test"}));
        QCOMPARE(ResultLines(), (QStringList{"Eve@Gone.Test", "dee@nomail.test", "bob@gone.test"}));
        QCOMPARE(ResultNotes(3), (QStringList{DataConst::DomainDoesNotExist, DataConst::DomainHasNoMailServer,
                                              DataConst::DomainDoesNotExist}));
        QCOMPARE(Child<QLabel>(FmMain, "StatusBar1Panel0")->text(), DataConst::EmailCountFormat.arg(4));
        QVERIFY(BarsEnabled());
        QVERIFY(!FmProgress->isVisible());
        // One question per distinct domain: four MX, then A and AAAA of the two without MX.
        QStringList asked = FDnsmasq.Questions().mid(before.size());
        asked.sort();
        QCOMPARE(asked, (QStringList{"A aonly.test", "A nomail.test", "AAAA aonly.test", "AAAA nomail.test",
                                     "MX aonly.test", "MX gone.test", "MX live.test", "MX nomail.test"}));
    }

    // No: nothing is sent, nothing changes.
    void declinedQuestionSendsNothing()
    {
        SetLines({"ann@gone.test"});
        const QStringList before = FDnsmasq.Questions();
        auto seen = AnswerNextBox(QMessageBox::No);
        Child<QAction>(FmMain, "actFilterDeadDomains")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, DataConst::ConfirmDeadDomainsOne.arg(FDnsmasq.Address()));
        QVERIFY(!FmMain->IsFilterRunning());
        QVERIFY(BarsEnabled());
        QCOMPARE(List()->Lines(), QStringList{"ann@gone.test"});
        QTest::qWait(100);
        QCOMPARE(FDnsmasq.Questions(), before);
    }

    void listWithoutAddresses()
    {
        SetLines({"no address", "ann@[192.0.2.1]"});
        auto seen = AnswerNextBox(QMessageBox::Ok);
        Child<QAction>(FmMain, "actFilterDeadDomains")->trigger();
        QVERIFY(seen->Answered);
        QCOMPARE(seen->Text, DataConst::NoDomainsToCheck);
        QCOMPARE(seen->Icon, QMessageBox::Information);
        QVERIFY(!FmMain->IsFilterRunning());
    }

    // A server that never answers: the run ends by the questions' timeouts,
    // says so, and the list is as it was.
    void noServerAnswers()
    {
        TCraftedServer quiet([](const QByteArray &, int &) { return QByteArray(); });
        qputenv("SORVANTA_DNS_SERVER", quiet.Address().toUtf8());
        const auto restore = qScopeGuard([this] { qputenv("SORVANTA_DNS_SERVER", FDnsmasq.Address().toUtf8()); });
        const QStringList lines{"ann@gone.test", "bob@live.test"};
        SetLines(lines);
        TAnswerAll answers;
        Child<QAction>(FmMain, "actFilterDeadDomains")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 30000);
        QTRY_COMPARE(answers.Seen.size(), 2);
        QCOMPARE(answers.Seen.last(), DataConst::NoDnsServerAnswered);
        QVERIFY(!FmInvalidEmails->isVisible());
        QCOMPARE(List()->Lines(), lines);
        QVERIFY(BarsEnabled());
    }

    // A long result gets its notes a slice at a time: all of them in the
    // end, and a list shown while the slices of an earlier one are under way
    // gets only its own.
    void notesOfALongResult()
    {
        const int lines = 50001;
        QByteArray text;
        QStringList notes;
        for (int i = 0; i < lines; ++i) {
            text += "a" + QByteArray::number(i) + "@gone.test\n";
            notes << (i % 3 ? DataConst::DomainDoesNotExist : DataConst::DomainNotChecked);
        }
        FmInvalidEmails->SetUtf8Lines(text, notes, QStringLiteral("summary"));
        FmInvalidEmails->SetUtf8Lines(text, QStringList(lines, DataConst::DomainAcceptsNoMail));
        QTest::qWait(200);
        QCOMPARE(ResultNotes(1), QStringList{DataConst::DomainAcceptsNoMail});
        QCOMPARE(ResultNotes(lines).count(DataConst::DomainAcceptsNoMail), lines);
        FmInvalidEmails->SetUtf8Lines(text, notes, QStringLiteral("summary"));
        QTRY_COMPARE(ResultNotes(lines), notes);
        QVERIFY(Child<QLabel>(FmInvalidEmails, "lblNotes")->text().endsWith(u"\nsummary"));
    }

    // Closing the program while the worker waits on a server that never
    // answers ends the wait at once; otherwise the line in hand would keep it
    // until its question gave up, 4.5 s after it was first asked.
    void closingWhileWaiting()
    {
        TCraftedServer quiet([](const QByteArray &, int &) { return QByteArray(); });
        qputenv("SORVANTA_DNS_SERVER", quiet.Address().toUtf8());
        const auto restore = qScopeGuard([this] { qputenv("SORVANTA_DNS_SERVER", FDnsmasq.Address().toUtf8()); });
        QStringList lines;
        for (int k = 0; k < 100; ++k)
            lines << QStringLiteral("ann@d%1.test").arg(k);
        SetLines(lines);
        AnswerNextBox(QMessageBox::Yes);
        Child<QAction>(FmMain, "actFilterDeadDomains")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        QTRY_VERIFY(quiet.Questions() > 0);
        QElapsedTimer timer;
        timer.start();
        StopProgram();
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        StartProgram();
    }

    // Stop while the worker waits on a slow answer: the run ends at once,
    // the lines removed so far stay removed and are listed under the title
    // with " (stopped)", the lines not yet judged stay, and Undo brings the
    // whole list back.
    void stopAndUndoMidRun()
    {
        TCraftedServer crafted([](const QByteArray &query, int &delay) {
            if (TCraftedServer::QuestionName(query) == "slow.test")
                delay = 4000;
            return TCraftedServer::ReplyHead(query, 3, 0);
        });
        qputenv("SORVANTA_DNS_SERVER", crafted.Address().toUtf8());
        const auto restore = qScopeGuard([this] { qputenv("SORVANTA_DNS_SERVER", FDnsmasq.Address().toUtf8()); });
        const QStringList lines{"ann@first.test", "bob@slow.test", "cy@fast.test", "dee@fast.test"};
        SetLines(lines);
        AnswerNextBox(QMessageBox::Yes);
        Child<QAction>(FmMain, "actFilterDeadDomains")->trigger();
        QTRY_COMPARE(List()->Lines(), (QStringList{"ann@first.test", "bob@slow.test"}));
        QVERIFY(FmMain->IsFilterRunning());
        QElapsedTimer timer;
        timer.start();
        Child<QPushButton>(FmProgress, "btnStop")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 3000);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(FmInvalidEmails->windowTitle(), DataConst::TitleDeadDomains + DataConst::TitleStoppedSuffix);
        QCOMPARE(ResultLines(), (QStringList{"dee@fast.test", "cy@fast.test"}));
        QCOMPARE(List()->Lines(), (QStringList{"ann@first.test", "bob@slow.test"}));
        Child<QAction>(FmMain, "actUndo")->trigger();
        QCOMPARE(List()->Lines(), lines);
    }

    // A badly written server variable is an error the user sees; nothing runs.
    void badServerVariable()
    {
        qputenv("SORVANTA_DNS_SERVER", "dns.example.test");
        const auto restore = qScopeGuard([this] { qputenv("SORVANTA_DNS_SERVER", FDnsmasq.Address().toUtf8()); });
        SetLines({"ann@gone.test"});
        auto seen = AnswerNextBox(QMessageBox::Ok);
        Child<QAction>(FmMain, "actFilterDeadDomains")->trigger();
        QTRY_VERIFY(seen->Answered);
        QCOMPARE(seen->Text, DataConst::DnsServerVariableBad.arg("dns.example.test"));
        QCOMPARE(seen->Icon, QMessageBox::Critical);
        QVERIFY(!FmMain->IsFilterRunning());
        QVERIFY(BarsEnabled());
    }

    // The worker, not the window, waits on the network, and a line goes as
    // soon as its domain's answer is in: here the last line's domain answers
    // at once and the first line's only after 800 ms, so that the last line
    // is gone while the run still waits.
    void linesGoWhileTheAnswersCome()
    {
        TCraftedServer crafted([](const QByteArray &query, int &delay) {
            if (TCraftedServer::QuestionName(query) == "slow.test")
                delay = 800;
            return TCraftedServer::ReplyHead(query, 3, 0);
        });
        qputenv("SORVANTA_DNS_SERVER", crafted.Address().toUtf8());
        const auto restore = qScopeGuard([this] { qputenv("SORVANTA_DNS_SERVER", FDnsmasq.Address().toUtf8()); });
        SetLines({"ann@slow.test", "bob@fast.test"});
        AnswerNextBox(QMessageBox::Yes);
        Child<QAction>(FmMain, "actFilterDeadDomains")->trigger();
        QVERIFY(FmMain->IsFilterRunning());
        QTRY_COMPARE(List()->Lines(), QStringList{"ann@slow.test"});
        QVERIFY(FmMain->IsFilterRunning());
        QVERIFY(FmProgress->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!FmMain->IsFilterRunning(), 10000);
        QCOMPARE(List()->Lines(), QStringList());
        QCOMPARE(ResultLines(), (QStringList{"bob@fast.test", "ann@slow.test"}));
    }
};

int main(int argc, char *argv[])
{
    // Before any thread: a network of this test's own with loopback alone.
    const bool isolated = TestDns::EnterLoopbackOnlyNetwork();
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication app(argc, argv);
    if (!isolated)
        qInfo("not root: the DNS server of this test listens on 127.0.0.1 in the machine's network");
    TestDeadDomainCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deaddomaincommand.moc"
