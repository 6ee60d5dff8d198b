// The rules of Check Addresses one address at a time: tables of addresses
// that must be caught and of addresses that must never be, with the lists
// the program carries.

#include "filters/uAddressChecks.h"
#include "filters/uAddressLists.h"

#include <QTest>

using namespace AddressChecks;

namespace {

// The tables hold QString, the checks work on UTF-8. toStdString converts to UTF-8 whatever the
// locale, so the rows beyond ASCII arrive intact.
std::string Utf8(const QString &s)
{
    return s.toStdString();
}

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

}  // namespace

// Each check has a table of rows and a test function that passes one row to AddressChecks or
// AddressLists and compares the result. For the checks that return a text, an empty string means
// that nothing was found, so rows expecting "" are the addresses that must be left alone. The rows
// share no state and can run in any order. The last test leaves the tables and puts the program's
// whole list of free providers through three of the checks.
class TestAddressChecks : public QObject
{
    Q_OBJECT

private slots:
    void lists_data();
    void lists();
    void roleOf_data();
    void roleOf();
    void disposable_data();
    void disposable();
    void lookalike_data();
    void lookalike();
    void nearMiss_data();
    void nearMiss();
    void typoFix_data();
    void typoFix();
    void mailbox_data();
    void mailbox();
    void wellKnownProvidersPass();
};

void TestAddressChecks::lists_data()
{
    // The list travels as an int, a type that QTest can store without registration, and lists()
    // casts it back to the enum.
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("held");
    using AddressLists::TList;
    QTest::newRow("role info") << int(TList::RoleAccounts) << "info" << true;
    QTest::newRow("role noreply") << int(TList::RoleAccounts) << "noreply" << true;
    QTest::newRow("role no-reply") << int(TList::RoleAccounts) << "no-reply" << true;
    QTest::newRow("role postmaster") << int(TList::RoleAccounts) << "postmaster" << true;
    QTest::newRow("role person") << int(TList::RoleAccounts) << "kim" << false;
    QTest::newRow("disposable mailinator") << int(TList::DisposableDomains) << "mailinator.com" << true;
    // Together with the next row this pins gmail.com to one side: a free provider, but not a
    // disposable one.
    QTest::newRow("disposable gmail") << int(TList::DisposableDomains) << "gmail.com" << false;
    QTest::newRow("free gmail") << int(TList::FreeDomains) << "gmail.com" << true;
    QTest::newRow("free fastmail") << int(TList::FreeDomains) << "fastmail.com" << true;
    // The free list comes merged with disposable lists; those are taken out.
    QTest::newRow("free not mailinator") << int(TList::FreeDomains) << "mailinator.com" << false;
    QTest::newRow("allowlist fastmail") << int(TList::DisposableAllowlist) << "fastmail.com" << true;
    QTest::newRow("allowlist google") << int(TList::DisposableAllowlist) << "google.com" << true;
    // An empty text must not be found, or an address without a domain would count as listed.
    QTest::newRow("no empty entry") << int(TList::FreeDomains) << "" << false;
}

void TestAddressChecks::lists()
{
    QFETCH(int, list);
    QFETCH(QString, entry);
    QFETCH(bool, held);
    QCOMPARE(AddressLists::Holds(AddressLists::TList(list), Utf8(entry)), held);
}

void TestAddressChecks::roleOf_data()
{
    QTest::addColumn<QString>("local");
    // The role as the list spells it, or empty when the local part is no role.
    QTest::addColumn<QString>("role");
    QTest::newRow("info") << "info"
                          << "info";
    QTest::newRow("case-blind") << "Sales"
                                << "sales";
    QTest::newRow("noreply") << "noreply"
                             << "noreply";
    QTest::newRow("no-reply") << "no-reply"
                              << "no-reply";
    // Everything from the plus on is a tag and is cut off before the lookup.
    QTest::newRow("plus tag") << "support+billing"
                              << "support";
    // The quotes only wrap the local part and are taken off first.
    QTest::newRow("quoted") << "\"abuse\""
                            << "abuse";
    QTest::newRow("person") << "kim"
                            << "";
    // The whole local part has to match; "info" at its start is not enough.
    QTest::newRow("role inside a name") << "infomaniac"
                                        << "";
    // What stands after the plus is not looked at: the mailbox is kim's.
    QTest::newRow("person with role tag") << "kim+info"
                                          << "";
    // The ï is not reduced to a plain i, so this is a different word.
    QTest::newRow("beyond ascii") << "ïnfo"
                                  << "";
    // Nothing is left in front of the plus, and an empty name is no role.
    QTest::newRow("only a tag") << "+info"
                                << "";
}

void TestAddressChecks::roleOf()
{
    QFETCH(QString, local);
    QFETCH(QString, role);
    QCOMPARE(Text(RoleOf(Utf8(local))), role);
}

void TestAddressChecks::disposable_data()
{
    QTest::addColumn<QString>("domain");
    // The list entry that matched, which for a subdomain is shorter than the domain asked for.
    QTest::addColumn<QString>("listed");
    QTest::newRow("listed") << "mailinator.com"
                            << "mailinator.com";
    QTest::newRow("case-blind") << "MailInator.COM"
                                << "mailinator.com";
    QTest::newRow("subdomain of a listed domain") << "mail.mailinator.com"
                                                  << "mailinator.com";
    // The parents are tried at any depth: a.b.mailinator.com leads to mailinator.com over two
    // labels.
    QTest::newRow("deeper subdomain") << "a.b.mailinator.com"
                                      << "mailinator.com";
    // Fullwidth letters are mapped to their ASCII forms before the lookup.
    QTest::newRow("fullwidth") << "ｍａｉｌｉｎａｔｏｒ.com"
                               << "mailinator.com";
    QTest::newRow("another listed") << "yopmail.com"
                                    << "yopmail.com";
    // A name under a private suffix is registrable itself: a listed parent
    // above it is not its parent domain.
    QTest::newRow("private suffix") << "foo.github.io"
                                    << "";
    QTest::newRow("well-known provider") << "gmail.com"
                                         << "";
    QTest::newRow("fastmail") << "fastmail.com"
                              << "";
    QTest::newRow("fastmail fm") << "fastmail.fm"
                                 << "";
    QTest::newRow("google") << "google.com"
                            << "";
    QTest::newRow("hey") << "hey.com"
                         << "";
    QTest::newRow("company") << "example.co.uk"
                             << "";
    // The listed name stands on the left, where the owner of example.org can write anything. Only
    // the right end of a domain says to whom it belongs.
    QTest::newRow("listed name as a label elsewhere") << "mailinator.com.example.org"
                                                      << "";
    QTest::newRow("idn") << "münchen.de"
                         << "";
    // IDNA does not allow the zero width joiner between these letters, so the domain has no ASCII
    // form to look up, and the answer is empty.
    QTest::newRow("refused by idna") << "a\u200Db.com"
                                     << "";
}

void TestAddressChecks::disposable()
{
    QFETCH(QString, domain);
    QFETCH(QString, listed);
    QCOMPARE(Text(DisposableMatch(Utf8(domain))), listed);
}

void TestAddressChecks::lookalike_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("imitated");
    // The kinds are kept as ints for the same reason as in lists_data. Only the rows of kind
    // LooksLike also name the provider that is imitated.
    const int none = int(TLookalike::None), looks = int(TLookalike::LooksLike), mixed = int(TLookalike::MixedScripts),
              other = int(TLookalike::OtherScript), invisible = int(TLookalike::Invisible);
    // Must go
    QTest::newRow("cyrillic i in gmail") << "gma\u0456l.com" << looks << "gmail.com";
    // The same domain as in the row above, already encoded; it has to be decoded before its
    // letters can be judged.
    QTest::newRow("cyrillic i as A-label") << "xn--gmal-n9d.com" << looks << "gmail.com";
    QTest::newRow("fullwidth with cyrillic i") << "ｇｍａ\u0456ｌ.com" << looks << "gmail.com";
    // Plain ASCII can imitate too: no foreign script is involved, only a digit shaped like the
    // letter.
    QTest::newRow("digit one for l") << "gmai1.com" << looks << "gmail.com";
    // One label mixes Latin and Cyrillic. No provider is named here, so the mixture itself is the
    // finding.
    QTest::newRow("cyrillic a in paypal") << "p\u0430ypal.com" << mixed << "";
    // The label is Cyrillic throughout, so it is not a mixture; it is reported for standing in
    // another script under a Latin ending.
    QTest::newRow("cyrillic apple, A-label") << "xn--80ak6aa92e.com" << other << "";
    QTest::newRow("cyrillic apple") << "\u0430\u0440\u0440\u04CF\u0435.com" << other << "";
    // The name itself is clean Latin and only the ending holds the Greek letter, so the comparison
    // has to cover the whole domain.
    QTest::newRow("greek omicron in the ending") << "hotmail.c\u03BFm" << looks << "hotmail.com";
    QTest::newRow("greek omicron in a company's label") << "ex\u03BFmple.org" << mixed << "";
    // IDNA mapping drops this character, which would leave the genuine gmail.com. It therefore has
    // to be noticed in the text as given, as does the zero width space in the next row.
    QTest::newRow("soft hyphen") << "gm\u00ADail.com" << invisible << "";
    QTest::newRow("zero width space") << "gm\u200Bail.com" << invisible << "";
    // Imitation is sought in the registered domain, whatever label stands before it.
    QTest::newRow("subdomain imitating") << "mail.gma\u0456l.com" << looks << "gmail.com";
    // Must stay
    QTest::newRow("russian domain") << "почта.рф" << none << "";
    QTest::newRow("german domain") << "münchen.de" << none << "";
    QTest::newRow("gmail") << "gmail.com" << none << "";
    QTest::newRow("gmail upper case") << "GMAIL.COM" << none << "";
    // The mapped form is gmail.com itself, letter by letter, so there is nothing imitated. Compare
    // the fullwidth row above with one Cyrillic letter in it.
    QTest::newRow("fullwidth gmail is gmail") << "ｇｍａｉｌ.com" << none << "";
    QTest::newRow("subdomain of a company") << "mail.example.co.uk" << none << "";
    QTest::newRow("subdomain of gmail") << "mail.gmail.com" << none << "";
    QTest::newRow("japanese") << "日本語.jp" << none << "";
    // Hiragana, Katakana and Han belong together in Japanese writing, so this mixture of scripts
    // is no finding.
    QTest::newRow("japanese scripts together") << "ひらがなカタカナ漢字.jp" << none << "";
    // Another script under a Latin ending is not enough by itself: this Greek name under .gr
    // stays, while the Cyrillic one under .com above goes.
    QTest::newRow("greek domain") << "ελλάδα.gr" << none << "";
    // The letters could pass for Latin "coco", but the ending is Cyrillic as well, so the domain
    // does not pretend to be Latin.
    QTest::newRow("cyrillic look-alike in a cyrillic domain") << "\u0441\u043E\u0441\u043E.рф" << none << "";
    QTest::newRow("mail.com") << "mail.com" << none << "";
    QTest::newRow("proton") << "proton.me" << none << "";
}

void TestAddressChecks::lookalike()
{
    QFETCH(QString, domain);
    QFETCH(int, kind);
    QFETCH(QString, imitated);
    const TLookalikeVerdict verdict = Lookalike(Utf8(domain));
    QCOMPARE(int(verdict.Kind), kind);
    QCOMPARE(Text(verdict.Imitated), imitated);
}

void TestAddressChecks::nearMiss_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("near");
    // Two neighbours changing places count as one slip, although letter by letter two positions
    // differ.
    QTest::newRow("swap") << "gmial"
                          << "gmail" << true;
    QTest::newRow("left out") << "yaho"
                              << "yahoo" << true;
    QTest::newRow("added") << "gmaill"
                           << "gmail" << true;
    QTest::newRow("replaced") << "gmsil"
                              << "gmail" << true;
    QTest::newRow("first") << "xmail"
                           << "gmail" << true;
    QTest::newRow("last") << "gmaix"
                          << "gmail" << true;
    // The surplus letter equals its neighbour, so either "g" can be taken as the added one. The
    // result must not depend on which.
    QTest::newRow("added at the start") << "ggmail"
                                        << "gmail" << true;
    // Near means exactly one slip away; equal texts are not near.
    QTest::newRow("equal") << "gmail"
                           << "gmail" << false;
    QTest::newRow("two replaced") << "hey"
                                  << "sky" << false;
    // Only neighbours may swap. Here all four letters after the "g" are out of place.
    QTest::newRow("far swap") << "gliam"
                              << "gmail" << false;
    QTest::newRow("two left out") << "gml"
                                  << "gmail" << false;
    // The shortest possible case: a single added letter, with nothing before or after it to
    // compare.
    QTest::newRow("empty and one") << ""
                                   << "a" << true;
    QTest::newRow("both empty") << ""
                                << "" << false;
}

void TestAddressChecks::nearMiss()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, near);
    QCOMPARE(NearMiss(Utf8(a), Utf8(b)), near);
    // The measure must not depend on the order of its arguments: a letter left out in one text is
    // a letter added in the other.
    QCOMPARE(NearMiss(Utf8(b), Utf8(a)), near);
}

void TestAddressChecks::typoFix_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("fixed");
    // Fixed
    QTest::newRow("gmial.com") << "gmial.com"
                               << "gmail.com";
    // The name is right and the ending is one slip off; with "gmail.cmo" it is a swap instead of a
    // wrong letter.
    QTest::newRow("gmail.con") << "gmail.con"
                               << "gmail.com";
    QTest::newRow("gmail.cmo") << "gmail.cmo"
                               << "gmail.com";
    QTest::newRow("hotmial.com") << "hotmial.com"
                                 << "hotmail.com";
    QTest::newRow("yaho.com") << "yaho.com"
                              << "yahoo.com";
    // A provider's bare name gets its ending added. "examplecorp" below shows that this is not
    // done for unknown names.
    QTest::newRow("gmail") << "gmail"
                           << "gmail.com";
    QTest::newRow("upper case") << "GMIAL.COM"
                                << "gmail.com";
    QTest::newRow("outlok.com") << "outlok.com"
                                << "outlook.com";
    QTest::newRow("gmaill.com") << "gmaill.com"
                                << "gmail.com";
    // The ending may have several parts; it is kept whole while the name before it is corrected.
    QTest::newRow("yahoo.co.uk slip") << "yahooo.co.uk"
                                      << "yahoo.co.uk";
    // Never
    QTest::newRow("mailw.com") << "mailw.com"
                               << "";
    QTest::newRow("comcast.com") << "comcast.com"
                                 << "";
    QTest::newRow("hey.com") << "hey.com"
                             << "";
    QTest::newRow("proton.me") << "proton.me"
                               << "";
    // The name is a provider's, but .hu is not a slip of .com, so the ending stays as written.
    QTest::newRow("gmail.hu") << "gmail.hu"
                              << "";
    QTest::newRow("gmail.com") << "gmail.com"
                               << "";
    // One missing letter away from gmail.com, as email.com and ymail.com are one replaced letter
    // away. All three are domains in their own right, so nearness alone must not lead to a change.
    QTest::newRow("mail.com") << "mail.com"
                              << "";
    QTest::newRow("email.com") << "email.com"
                               << "";
    QTest::newRow("ymail.com") << "ymail.com"
                               << "";
    QTest::newRow("gmx.de") << "gmx.de"
                            << "";
    // One letter from gmx.com, but with names this short almost anything is one letter from
    // something else.
    QTest::newRow("short name slip") << "gmz.com"
                                     << "";
    QTest::newRow("a company") << "example.com"
                               << "";
    // "gmial.com" alone would be fixed; with a label in front of it the domain is left as it is.
    QTest::newRow("subdomain") << "mail.gmial.com"
                               << "";
    // One replaced letter from gmail.com, but names beyond ASCII are not touched, nor are their
    // A-labels in the next row.
    QTest::newRow("unicode") << "gmäil.com"
                             << "";
    QTest::newRow("a-label") << "xn--gmil-6na.com"
                             << "";
    QTest::newRow("disposable") << "mailinator.com"
                                << "";
    QTest::newRow("public suffix") << "blogspot.com"
                                   << "";
    // A slip in the name and another in the ending are two, and only one is forgiven.
    QTest::newRow("wrong ending and name slip") << "gmial.con"
                                                << "";
    QTest::newRow("unknown name without ending") << "examplecorp"
                                                 << "";
    // Unlike "gmail.con", this one has no single best correction, and without one nothing is
    // proposed.
    QTest::newRow("a tie") << "hotmail.con"
                           << "";
}

void TestAddressChecks::typoFix()
{
    QFETCH(QString, domain);
    QFETCH(QString, fixed);
    QCOMPARE(Text(TypoFix(Utf8(domain))), fixed);
}

void TestAddressChecks::mailbox_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Whether dots, tags and the name googlemail.com are to be treated the way Gmail treats them.
    QTest::addColumn<bool>("gmailRules");
    QTest::addColumn<bool>("same");
    QTest::newRow("case") << "Kim@Example.com"
                          << "kim@example.COM" << false << true;
    QTest::newRow("fullwidth domain") << "kim@ｇｍａｉｌ.com"
                                      << "kim@gmail.com" << false << true;
    QTest::newRow("a-label and unicode") << "kim@xn--mnchen-3ya.de"
                                         << "kim@münchen.de" << false << true;
    // The accent is a separate combining character in one text and part of the letter in the
    // other. Both need the same normal form before they can compare equal.
    QTest::newRow("nfd and nfc local part") << "jose\u0301@example.com"
                                            << "jos\u00E9@example.com" << false << true;
    QTest::newRow("unicode case") << "ÉLISE@example.com"
                                  << "élise@example.com" << false << true;
    QTest::newRow("quoted local part") << "\"joe\"@example.com"
                                       << "joe@example.com" << false << true;
    QTest::newRow("gmail rules") << "j.o.e+x@googlemail.com"
                                 << "joe@gmail.com" << true << true;
    QTest::newRow("gmail dots") << "j.oe@gmail.com"
                                << "joe@gmail.com" << true << true;
    // The rules are switched on, yet they apply to Gmail's own domains only. Elsewhere a dot can
    // make a different mailbox.
    QTest::newRow("dots elsewhere") << "j.oe@example.com"
                                    << "joe@example.com" << true << false;
    QTest::newRow("tag elsewhere") << "joe+x@example.com"
                                   << "joe@example.com" << true << false;
    QTest::newRow("without gmail rules: googlemail") << "joe@googlemail.com"
                                                     << "joe@gmail.com" << false << false;
    QTest::newRow("without gmail rules: dots") << "j.oe@gmail.com"
                                               << "joe@gmail.com" << false << false;
    QTest::newRow("without gmail rules: tag") << "joe+x@gmail.com"
                                              << "joe@gmail.com" << false << false;
    QTest::newRow("different people") << "kim@example.com"
                                      << "kimberly@example.com" << false << false;
    // The key takes the full domain and not just its registered part.
    QTest::newRow("subdomain is another domain") << "kim@mail.example.com"
                                                 << "kim@example.com" << false << false;
}

void TestAddressChecks::mailbox()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, gmailRules);
    QFETCH(bool, same);
    std::string_view localA, domainA, localB, domainB;
    // Split hands out views into these strings, so they need names and must live until the keys
    // are made; a temporary would be gone after the call.
    const std::string textA = Utf8(a), textB = Utf8(b);
    QVERIFY(Split(textA, localA, domainA));
    QVERIFY(Split(textB, localB, domainB));
    std::string keyA, keyB;
    // Success is checked separately, since two keys left empty by failed calls would compare
    // equal. The form of a key is of no interest here, only whether both agree.
    QVERIFY(MailboxKey(localA, domainA, gmailRules, keyA));
    QVERIFY(MailboxKey(localB, domainB, gmailRules, keyB));
    QCOMPARE(keyA == keyB, same);
}

// No domain of the well-known providers' list is taken for disposable or a
// look-alike, nor "fixed".
void TestAddressChecks::wellKnownProvidersPass()
{
    // The hits are collected instead of failing at the first one, so one run shows every provider
    // that would be caught.
    QStringList caught;
    for (const std::string_view domain : AddressLists::Entries(AddressLists::TList::FreeDomains)) {
        // Misspelled domains that are also on the list of typos are passed over here; the three
        // checks below are not required to let them through.
        if (AddressLists::Holds(AddressLists::TList::TypoDomains, domain))
            continue;
        if (!DisposableMatch(domain).empty())
            caught << QStringLiteral("disposable: ") + Text(std::string(domain));
        if (Lookalike(domain).Kind != TLookalike::None)
            caught << QStringLiteral("look-alike: ") + Text(std::string(domain));
        if (!TypoFix(domain).empty())
            caught << QStringLiteral("fixed: ") + Text(std::string(domain));
    }
    // Prints each caught domain behind the name of the check that caught it.
    QVERIFY2(caught.isEmpty(), qPrintable(caught.join(u", ")));
}

QTEST_APPLESS_MAIN(TestAddressChecks)
#include "tst_addresschecks.moc"
