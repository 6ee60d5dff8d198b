// Filter Dead Domains against DNS servers of the test's own on 127.0.0.1:
// dnsmasq with local records only, ldns-testns with canned answers, and a
// server of crafted packets. Run as root, the whole test runs in a network
// namespace where only loopback is up.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "dns/uDomainResolver.h"
#include "filters/uDeadDomains.h"
#include "support/uTestDnsServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

using namespace TestDns;

// What a run of the worker left: the lines of its result window with their
// notes ("line|note"), its summary and notice, and the questions it sent.
struct TRun
{
    // In the order of the exported text; oneQuestionPerDomainCaseBlind expects the last line of
    // the list first.
    QStringList Listed;
    QString Summary;
    QString Notice;
    int Questions = 0;
};

// Runs one worker to its end while the event loop turns, and returns what the export callback
// copied. The results are read inside that callback because the worker may be gone by the time the
// wait is over. Nothing here deletes the worker: the wait counts on it being destroyed after its
// end.
TRun RunWorker(const QStringList &lines, const TResolverOptions &options)
{
    TRun run;
    bool ended = false;
    auto *worker = new TFilterDeadDomainsObj(TListText::FromLines(lines), true, options);
    worker->SetOnExportInvalidEmailText([&run, worker](const QByteArray &text) {
        const QStringList notes = worker->RemovedNotes();
        const QList<QByteArray> listed = text.split('\n');
        // Lines and notes belong together by index. The loop counts the notes, since a text ending
        // in a newline splits into one piece too many: "a\nb\n" gives three pieces for two lines.
        for (int k = 0; k < notes.size(); ++k)
            run.Listed << QString::fromUtf8(listed[k]) + u'|' + notes[k];
        run.Summary = worker->SummaryText();
        run.Notice = worker->EndNotice();
        run.Questions = worker->QuestionsSent();
    });
    worker->SetOnTerminate([&ended](TFilterBaseObj *) { ended = true; });
    // Becomes null when the worker is destroyed. Waiting for that as well as for ended keeps run
    // and ended, which the callbacks hold by reference, alive as long as the worker can call them.
    QPointer<TFilterBaseObj> guard(worker);
    worker->Start();
    if (!QTest::qWaitFor([&] { return ended && guard.isNull(); }, 60000))
        qFatal("the run did not end within a minute");
    return run;
}

// Options for a run against one test server: timeoutMs limits a single question, deadlineMs the
// run as a whole. Tests that need to know which of the two ended a wait set them far apart.
TResolverOptions Asking(const QString &server, int timeoutMs = 400, int deadlineMs = 20000)
{
    TResolverOptions options;
    options.Servers = server;
    options.TimeoutMs = timeoutMs;
    // With a single try, a silent server costs one timeout for a question and not several.
    options.Tries = 1;
    options.DeadlineMs = deadlineMs;
    return options;
}

// Puts a name into the form of a DNS message: each label after its length byte, then a zero byte
// for the root. "hasmx.test" becomes 5 hasmx 4 test 0, 12 bytes. Labels must be 1 to 63 octets
// long for the result to be a valid name.
QByteArray Name(const QByteArray &dotted)
{
    QByteArray wire;
    for (const QByteArray &label : dotted.split('.')) {
        wire += char(label.size());
        wire += label;
    }
    return wire + '\0';
}

// An MX record of the question's name (a pointer to it at offset 12) with
// the exchange's bytes as given.
QByteArray MxRecord(const QByteArray &exchange, int rdlength = -1)
{
    // Name pointer, type 15 (MX), class 1 and a TTL of 60 seconds. The length 10 has to be given,
    // because the literal contains zero bytes and would otherwise end at the first of them.
    QByteArray r("\xC0\x0C\x00\x0F\x00\x01\x00\x00\x00\x3C", 10);
    // The record's data is the two preference bytes and the exchange, hence the + 2. A caller that
    // passes rdlength can make the record claim a length it does not have.
    const int n = rdlength < 0 ? int(exchange.size()) + 2 : rdlength;
    // High byte first, as DNS wants it: 400 is written as 01 90.
    r += char(n >> 8);
    r += char(n);
    r += QByteArray("\x00\x0A", 2);
    return r + exchange;
}

}  // namespace

// Sends lists through the real worker by RunWorker, or domains through TDomainResolver directly,
// and compares the listed lines, the summary, the notice or the number of questions. dnsmasq and
// ldns-testns are started once in initTestCase and serve all tests, so dnsmasq's record of
// questions grows from test to test, and a test that counts them must first note where it stands.
// Servers with crafted or missing answers belong to the single test that creates them.
class TestDeadDomains : public QObject
{
    Q_OBJECT

    TDnsmasq FDnsmasq;
    TTestns FTestns;

private slots:
    void initTestCase()
    {
        // The records differ in what they lack: mxnowhere.test names a mail host that has no
        // address, and norecords.test exists but has only a TXT record, so it is neither unknown
        // nor able to take mail.
        QVERIFY2(FDnsmasq.Start({
                     QStringLiteral("--mx-host=hasmx.test,mail.hasmx.test,10"),
                     QStringLiteral("--mx-host=mxnowhere.test,mx.nowhere.test,10"),
                     QStringLiteral("--host-record=aonly.test,127.0.0.2"),
                     QStringLiteral("--host-record=aaaaonly.test,::2"),
                     QStringLiteral("--txt-record=norecords.test,nothing here"),
                     QStringLiteral("--mx-host=xn--bcher-kva.test,mail.xn--bcher-kva.test,10"),
                     QStringLiteral("--mx-host=mixed.test,mail.mixed.test,10"),
                 }),
                 qPrintable(FDnsmasq.Error()));
        QByteArray entries;
        // An MX record with the exchange "." is the null MX: the domain exists and declares that
        // it accepts no mail.
        entries += TestnsEntry("nullmx.test", "MX", "AA NOERROR", "nullmx.test. IN MX 0 .");
        // This entry is spelled out because it answers with two records, a null MX and a usable
        // one.
        entries += "ENTRY_BEGIN\nMATCH opcode qtype qname\nADJUST copy_id\nREPLY QR AA NOERROR\nSECTION QUESTION\n"
                   "nullmixed.test. IN MX\nSECTION ANSWER\nnullmixed.test. IN MX 0 .\n"
                   "nullmixed.test. IN MX 10 mail.nullmixed.test.\nENTRY_END\n";
        entries += TestnsEntry("servfail.test", "MX", "SERVFAIL");
        entries += TestnsEntry("refused.test", "MX", "REFUSED");
        // Truncated over UDP, whole over TCP: the answer comes by TCP.
        entries += "ENTRY_BEGIN\nMATCH opcode qtype qname UDP\nADJUST copy_id\nREPLY QR AA TC NOERROR\n"
                   "SECTION QUESTION\ntcfull.test. IN MX\nENTRY_END\n";
        // Must come after the entry limited to UDP. ldns-testns takes the first entry that
        // matches, so a UDP question meets the truncated answer and only the repeat over TCP gets
        // here.
        entries += TestnsEntry("tcfull.test", "MX", "AA NOERROR", "tcfull.test. IN MX 10 mail.tcfull.test.");
        // Truncated however it is asked: never a whole answer.
        entries += TestnsEntry("tcboth.test", "MX", "AA TC NOERROR");
        QVERIFY2(FTestns.Start(entries), qPrintable(FTestns.Error()));
    }

    // One address per row: whether it goes, and why, or stays, and whether
    // it was listed as not checked.
    void verdictOfADomain_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("listedAs");  // empty: stays, not listed
        const QString dnsmasq = QStringLiteral("dnsmasq"), testns = QStringLiteral("testns");
        const QString silent = QStringLiteral("silent");
        QTest::newRow("has MX") << dnsmasq << "ann@hasmx.test"
                                << "";
        // The MX record alone decides; that its host has no address does not condemn the domain.
        QTest::newRow("MX host without address") << dnsmasq << "ann@mxnowhere.test"
                                                 << "";
        // Without an MX record, mail goes to the domain's own address, so an A record is enough,
        // and so is an AAAA record in the next row.
        QTest::newRow("A only") << dnsmasq << "ann@aonly.test"
                                << "";
        QTest::newRow("AAAA only") << dnsmasq << "ann@aaaaonly.test"
                                   << "";
        QTest::newRow("NXDOMAIN") << dnsmasq << "ann@nothere.test" << DataConst::DomainDoesNotExist;
        QTest::newRow("no records") << dnsmasq << "ann@norecords.test" << DataConst::DomainHasNoMailServer;
        QTest::newRow("IDN as its A-label") << dnsmasq << "ann@bücher.test"
                                            << "";
        // dnsmasq knows only the name xn--bcher-kva.test, so the capitals must be folded before
        // the A-label is made.
        QTest::newRow("IDN in capitals") << dnsmasq << "ann@BÜCHER.TEST"
                                         << "";
        QTest::newRow("null MX") << testns << "ann@nullmx.test" << DataConst::DomainAcceptsNoMail;
        // One usable MX record outweighs the null one beside it.
        QTest::newRow("null MX beside a real one") << testns << "ann@nullmixed.test"
                                                   << "";
        // A server's failure says nothing about the domain, so the line is listed as not checked
        // instead of being judged dead.
        QTest::newRow("SERVFAIL") << testns << "ann@servfail.test" << DataConst::DomainNotChecked;
        QTest::newRow("REFUSED") << testns << "ann@refused.test" << DataConst::DomainNotChecked;
        QTest::newRow("truncated, whole over TCP") << testns << "ann@tcfull.test"
                                                   << "";
        QTest::newRow("truncated over TCP too") << testns << "ann@tcboth.test" << DataConst::DomainNotChecked;
        QTest::newRow("no answer in time") << silent << "ann@hasmx.test" << DataConst::DomainNotChecked;
        // The silent server is chosen on purpose: had the line led to a question, it would time
        // out and be listed as not checked. An empty list therefore shows that nothing was asked.
        // The same holds for the next row.
        QTest::newRow("address literal: not asked") << silent << "ann@[192.0.2.1]"
                                                    << "";
        QTest::newRow("not an address: not asked") << silent << "ann at nothere.test"
                                                   << "";
    }
    void verdictOfADomain()
    {
        QFETCH(QString, server);
        QFETCH(QString, line);
        QFETCH(QString, listedAs);
        // An empty reply means that the server stays silent. It is set up for every row, but only
        // the "silent" rows use its address.
        TCraftedServer quiet([](const QByteArray &, int &) { return QByteArray(); });
        const QString address = server == u"dnsmasq"  ? FDnsmasq.Address()
                                : server == u"testns" ? FTestns.Address()
                                                      : quiet.Address();
        // A second line that always stays shows that only the row's line is judged.
        const TRun run = RunWorker({line, QStringLiteral("not an address")}, Asking(address));
        if (listedAs.isEmpty())
            QCOMPARE(run.Listed, QStringList());
        else
            QCOMPARE(run.Listed, QStringList{line + u'|' + listedAs});
    }

    // The verdict would not tell which name was sent, so the test looks it up among the questions
    // that dnsmasq received.
    void idnAskedAsItsALabel()
    {
        RunWorker({QStringLiteral("ann@bücher.test")}, Asking(FDnsmasq.Address()));
        QVERIFY(FDnsmasq.Questions().contains(QStringLiteral("MX xn--bcher-kva.test")));
    }

    // The same domain in other cases is one question; its lines go or stay together.
    void oneQuestionPerDomainCaseBlind()
    {
        // Earlier tests have left questions in the same record; mid(before.size()) below keeps
        // only those of this run.
        const QStringList before = FDnsmasq.Questions();
        const TRun run =
            RunWorker({"a@Mixed.Test", "b@mixed.test", "c@GONE.test", "a@MIXED.TEST", "d@gone.TEST", "e@gone.test"},
                      Asking(FDnsmasq.Address()));
        const QStringList asked = FDnsmasq.Questions().mid(before.size());
        // Order counts here: gone.test is expected first although mixed.test opens the list. Only
        // MX questions appear, because an NXDOMAIN or a found MX record settles a domain without
        // asking for its addresses.
        QCOMPARE(asked, (QStringList{"MX gone.test", "MX mixed.test"}));
        // Every line keeps its own spelling in the list, although one question decided all three.
        QCOMPARE(run.Listed, (QStringList{"e@gone.test|" + DataConst::DomainDoesNotExist,
                                          "d@gone.TEST|" + DataConst::DomainDoesNotExist,
                                          "c@GONE.test|" + DataConst::DomainDoesNotExist}));
        QCOMPARE(run.Questions, 2);
    }

    void listWithoutAnyAddress()
    {
        const QStringList before = FDnsmasq.Questions();
        // Each line fails for another reason: no @, nothing at all, no domain, no local part, and
        // an address literal that has no domain to look up.
        const QStringList lines{"no address here", "", "ann@", "@example.test", "ann@[IPv6:::1]"};
        // The plan must already be empty; the run below then shows that the worker adds no
        // question of its own.
        QCOMPARE(TDomainPlan::Of(TListText::FromLines(lines)).Domains.size(), size_t(0));
        const TRun run = RunWorker(lines, Asking(FDnsmasq.Address()));
        QCOMPARE(run.Listed, QStringList());
        QCOMPARE(run.Questions, 0);
        QCOMPARE(FDnsmasq.Questions(), before);
    }

    // The summary counts the domains and lines that could not be checked.
    void summaryOfWhatCouldNotBeChecked()
    {
        const TRun run =
            RunWorker({"a@servfail.test", "b@SERVFAIL.test", "c@refused.test", "d@nullmx.test", "e@servfail.test"},
                      Asking(FTestns.Address()));
        // Two domains, servfail.test and refused.test, with 3 + 1 = 4 lines. nullmx.test got a
        // clear answer and does not count.
        QCOMPARE(run.Summary, DataConst::DomainsNotChecked.arg(2).arg(4));
        QCOMPARE(run.Listed.size(), 5);
        // The removed line leads the list although it is fourth of five in the input; the
        // unchecked ones follow it.
        QCOMPARE(run.Listed.front(), "d@nullmx.test|" + DataConst::DomainAcceptsNoMail);
        // SERVFAIL and REFUSED are answers too, so the notice that no server answered must not
        // appear.
        QVERIFY(run.Notice.isEmpty());
    }

    void noServerAnswered()
    {
        TCraftedServer quiet([](const QByteArray &, int &) { return QByteArray(); });
        const TRun run = RunWorker({"a@one.test", "b@two.test"}, Asking(quiet.Address(), 200));
        QCOMPARE(run.Notice, DataConst::NoDnsServerAnswered);
        // A closed port is no answer either.
        const TRun closed = RunWorker({"a@one.test"}, Asking(QStringLiteral("127.0.0.1:%1").arg(FreePort()), 200));
        QCOMPARE(closed.Notice, DataConst::NoDnsServerAnswered);
    }

    // Lines that no server should see: they are no addresses, so they stay
    // and ask nothing.
    void hostileLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        // The domain starts with one label of 251 letters, far over the 63 octets that DNS allows
        // for a label.
        QTest::newRow("domain of 255 octets") << "a@" + QByteArray(251, 'a') + ".test";
        QByteArray labels = "a@";
        // Every label is short enough by itself; it is the whole name, 20,004 octets, that is far
        // too long.
        for (int k = 0; k < 10000; ++k)
            labels += "a.";
        QTest::newRow("10,000 labels of one letter") << labels + "test";
        // C3 opens a two-byte sequence, but 28 is "(" and no continuation byte.
        QTest::newRow("invalid UTF-8") << QByteArray("ann@b\xC3\x28r.test");
        // C0 AE is an overlong form of the dot. A lenient decoder would read a label separator
        // here.
        QTest::newRow("overlong UTF-8") << QByteArray("ann@\xC0\xAE.test");
    }
    void hostileLines()
    {
        QFETCH(QByteArray, line);
        const TListText list = TListText::FromUtf8(line);
        QCOMPARE(TDomainPlan::Of(list).Domains.size(), size_t(0));
        // QString::fromUtf8 puts U+FFFD in place of invalid bytes, so the worker sees the replaced
        // text; the raw bytes are covered by the plan above.
        const TRun run = RunWorker({QString::fromUtf8(line)}, Asking(FDnsmasq.Address()));
        QCOMPARE(run.Listed, QStringList());
        QCOMPARE(run.Questions, 0);
    }

    // Answers no sound server gives: nothing removed, no crash, no hang.
    void hostileAnswers_data()
    {
        QTest::addColumn<QByteArray>("kind");
        // The row's name is also the key by which hostileAnswers picks its reply. A kind without a
        // branch there falls through to the last return, so a new row needs its own branch.
        for (const char *kind :
             {"compression loop in the exchange", "pointer past the end", "different question", "cut in the answer",
              "header only", "more answers than records", "NXDOMAIN marked truncated", "rdlength past the end",
              "reply with another id", "garbage"})
            QTest::newRow(kind) << QByteArray(kind);
    }
    void hostileAnswers()
    {
        QFETCH(QByteArray, kind);
        TCraftedServer crafted([kind](const QByteArray &query, int &) {
            using S = TCraftedServer;
            if (kind == "compression loop in the exchange") {
                // The exchange's name points at itself.
                QByteArray r = S::ReplyHead(query, 0, 1);
                const int at = int(r.size()) + 14;  // after name, type, class, TTL, length, preference
                // C0 marks a pointer, and its low six bits, the upper part of the offset, are
                // zero. That works as long as the offset fits into one byte, up to 255. The length
                // 4 is true: two bytes of preference and two of pointer.
                return r + MxRecord(QByteArray(1, char(0xC0)) + char(at), 4);
            }
            // C0 FF points to offset 255, which a reply this short does not reach.
            if (kind == "pointer past the end")
                return S::ReplyHead(query, 0, 1) + MxRecord(QByteArray("\xC0\xFF", 2));
            if (kind == "different question") {
                // The first twelve bytes, and with them the id, stay those of the query, so only
                // the question gives the reply away.
                QByteArray other = query.left(12) + Name("hasmx.test") + QByteArray("\x00\x0F\x00\x01", 4);
                return S::ReplyHead(other, 0, 1) + MxRecord(Name("mail.hasmx.test"));
            }
            // The last six bytes are the label "test" with its length byte and the closing zero.
            // The name breaks off after "example" while the record's length still promises the
            // rest.
            if (kind == "cut in the answer")
                return (S::ReplyHead(query, 0, 1) + MxRecord(Name("mail.example.test"))).chopped(6);
            // The query's own header comes back: it still counts a question that no longer
            // follows, and is not marked as a response.
            if (kind == "header only")
                return query.left(12);
            // The header announces three answers and one follows.
            if (kind == "more answers than records")
                return S::ReplyHead(query, 0, 3) + MxRecord(Name("mail.example.test"));
            if (kind == "NXDOMAIN marked truncated") {
                QByteArray r = S::ReplyHead(query, 3, 0);
                // 0x02 in the third header byte is the TC bit. Even an NXDOMAIN must not remove a
                // line when the reply says it is incomplete.
                r[2] = char(r[2] | 0x02);
                return r;
            }
            // The data is 21 bytes long, 2 of preference and 19 of name, but the record claims
            // 400.
            if (kind == "rdlength past the end")
                return S::ReplyHead(query, 0, 1) + MxRecord(Name("mail.example.test"), 400);
            if (kind == "reply with another id") {
                QByteArray r = S::ReplyHead(query, 3, 0);
                // XOR with a value other than zero always changes the byte, so the id cannot
                // match. The reply says NXDOMAIN, so accepting it would show as a removed line.
                r[0] = char(r[0] ^ 0x55);
                return r;
            }
            // The second escape ends after 34 because "g" is no hexadecimal digit; a text starting
            // with a to f would be drawn into it.
            return QByteArray("\x12\x34garbage that is no DNS message at all");
        });
        QElapsedTimer timer;
        timer.start();
        const TRun run = RunWorker({"a@one.test", "b@two.test", "c@one.test"}, Asking(crafted.Address(), 300, 5000));
        for (const QString &listed : run.Listed)
            QVERIFY2(listed.endsWith(DataConst::DomainNotChecked), qPrintable(listed));
        // Three lines share two domains. All three must be listed, so neither a wrong removal nor
        // a line silently passed as good goes unnoticed.
        QCOMPARE(run.Listed.size(), 3);
        QVERIFY(timer.elapsed() < 5000 + 2000);
    }

    // Half the questions are answered only after the run's deadline: the
    // run ends at the deadline, and what it did not hear is kept.
    void slowToHalfTheQuestions()
    {
        std::atomic<int> seen{0};
        TCraftedServer crafted([&seen](const QByteArray &query, int &delay) {
            // Every second answer is held for 4000 ms, far beyond the run's deadline of 800 ms.
            if (++seen % 2 == 0)
                delay = 4000;
            return TCraftedServer::ReplyHead(query, 0, 1) + MxRecord(Name("mail.example.test"));
        });
        QStringList lines;
        for (int k = 0; k < 40; ++k)
            lines << QStringLiteral("ann@domain%1.test").arg(k);
        QElapsedTimer timer;
        timer.start();
        // A question may take 3000 ms, longer than the whole run, so only the deadline can end the
        // wait.
        TResolverOptions options = Asking(crafted.Address(), 3000, 800);
        const TRun run = RunWorker(lines, options);
        // Domains answered in time have an MX record and are not listed, so whatever is listed
        // must be an unheard one.
        for (const QString &listed : run.Listed)
            QVERIFY2(listed.endsWith(DataConst::DomainNotChecked), qPrintable(listed));
        QVERIFY(!run.Listed.isEmpty());
        // The limit of 2800 ms lies below both the question's timeout and the held answers, so
        // waiting for either would fail here.
        QVERIFY(timer.elapsed() < 800 + 2000);
    }

    // ldns-testns holding its answer back: the question's timeout ends the wait.
    void slowAnswer()
    {
        TTestns slow;
        // The answer held for three seconds is NXDOMAIN. If the run waited for it, the line would
        // be listed as not existing instead of not checked.
        QVERIFY2(slow.Start(TestnsEntry("slow.test", "MX", "NXDOMAIN", "", "sleep=3")), qPrintable(slow.Error()));
        const TRun run = RunWorker({"ann@slow.test"}, Asking(slow.Address(), 300));
        QCOMPARE(run.Listed, QStringList{"ann@slow.test|" + DataConst::DomainNotChecked});
    }

    // A stop request ends the wait, whatever is in flight.
    void stopEndsTheWait()
    {
        TCraftedServer quiet([](const QByteArray &, int &) { return QByteArray(); });
        std::atomic<bool> stop{false};
        std::vector<std::string> domains{"one.test", "two.test"};
        // Timeout and deadline are 30 and 20 seconds, so an end within the 10 seconds checked
        // below can only come from the stop request, which is raised after 200 ms.
        TDomainResolver resolver(domains, Asking(quiet.Address(), 30000), [&stop] { return stop.load(); });
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(resolver.WaitFor(0), TDomainVerdict::Unchecked);
        QCOMPARE(resolver.WaitFor(1), TDomainVerdict::Unchecked);
        stopper.join();
        QVERIFY(resolver.StoppedOrLate());
        QVERIFY(timer.elapsed() < 10000);
    }

    // The questions in flight never pass the bound.
    void boundedInFlight()
    {
        std::atomic<int> seen{0};
        TCraftedServer crafted([&seen](const QByteArray &query, int &delay) {
            ++seen;
            // Every answer takes 100 ms, which leaves time for all questions the resolver is
            // willing to send at once to arrive before the first reply frees a place.
            delay = 100;
            return TCraftedServer::ReplyHead(query, 3, 0);
        });
        std::vector<std::string> domains;
        for (int k = 0; k < 20; ++k)
            domains.push_back("d" + std::to_string(k) + ".test");
        TResolverOptions options = Asking(crafted.Address(), 2000);
        options.InFlight = 4;
        TDomainResolver resolver(domains, options, {});
        resolver.WaitFor(0);
        // The first answer comes after 100 ms: by then only the first four were asked.
        QCOMPARE(seen.load(), 4);
        // Verdicts are read only after this, when no domain is still open.
        resolver.WaitForAll();
        // One question for each domain: an NXDOMAIN to the MX question ends the matter, without
        // questions for A and AAAA.
        QCOMPARE(resolver.QuestionsSent(), 20);
        for (int d = 0; d < 20; ++d)
            QCOMPARE(resolver.Verdict(d), TDomainVerdict::NoSuchDomain);
    }

    void serversNamedByTheEnvironment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("servers");  // empty: refused
        QTest::newRow("one") << "127.0.0.1" << QStringList{"127.0.0.1"};
        QTest::newRow("with port") << "127.0.0.1:5353" << QStringList{"127.0.0.1:5353"};
        QTest::newRow("several") << "127.0.0.1:5353,127.0.0.2,[::1]:5300"
                                 << QStringList{"127.0.0.1:5353", "127.0.0.2", "[::1]:5300"};
        QTest::newRow("IPv6") << "::1" << QStringList{"::1"};
        QTest::newRow("blanks around the commas")
            << " 127.0.0.1:5353 , 127.0.0.2 " << QStringList{"127.0.0.1:5353", "127.0.0.2"};
        // One bad entry refuses the whole value, even with valid servers on both sides of it.
        QTest::newRow("an empty entry") << "127.0.0.1,,127.0.0.2" << QStringList();
        QTest::newRow("a name") << "dns.example.test" << QStringList();
        QTest::newRow("port not a number") << "127.0.0.1:x" << QStringList();
    }
    void serversNamedByTheEnvironment()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, servers);
        qputenv("SORVANTA_DNS_SERVER", value.toUtf8());
        // Unsets the variable on every way out, also when a failing check leaves the function
        // early; otherwise the next row or test would find this row's value.
        const auto unset = qScopeGuard([] { qunsetenv("SORVANTA_DNS_SERVER"); });
        if (servers.isEmpty()) {
            // The empty argument makes the resolver turn to the environment variable, and a value
            // it cannot use must throw rather than fall back to other servers.
            QVERIFY_THROWS_EXCEPTION(ESorvantaError, TDomainResolver::Servers({}));
            return;
        }
        QCOMPARE(TDomainResolver::Servers({}), servers);
    }
};

// Written out instead of using a QTEST macro, because the network has to be entered before the
// application object is created. That object is needed for the event loop which RunWorker turns
// while it waits.
int main(int argc, char **argv)
{
    // Before any thread: a network of this test's own with loopback alone.
    const bool isolated = TestDns::EnterLoopbackOnlyNetwork();
    QCoreApplication app(argc, argv);
    if (!isolated)
        qInfo("not root: the DNS servers of this test listen on 127.0.0.1 in the machine's network");
    TestDeadDomains test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deaddomains.moc"
