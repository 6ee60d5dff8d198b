#include "filters/uCheckFilters.h"

#include "common/uDataConst.h"
#include "filters/uAddressChecks.h"
#include "filters/uAddressParser.h"

#include <QHash>

#include <functional>
#include <string>
#include <vector>

namespace {

QString Utf8Text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Verdicts by domain as written, each domain decided once a run. A verdict
// is a note's text, empty for a domain whose lines stay.
class TDomainVerdicts
{
public:
    explicit TDomainVerdicts(std::function<QString(std::string_view domain)> decide) : FDecide(std::move(decide)) {}

    const QString &Of(std::string_view domain)
    {
        const QByteArray key = QByteArray::fromRawData(domain.data(), qsizetype(domain.size()));
        auto it = FVerdicts.constFind(key);
        if (it == FVerdicts.constEnd())
            it = FVerdicts.insert(QByteArray(domain.data(), qsizetype(domain.size())), FDecide(domain));
        return it.value();
    }

private:
    std::function<QString(std::string_view)> FDecide;
    QHash<QByteArray, QString> FVerdicts;
};

// The domain of a line that is an address; false for any other line.
bool AddressDomain(std::string_view line, std::string_view &local, std::string_view &domain)
{
    return AddressParser::IsAddress(line) && AddressChecks::Split(line, local, domain);
}

}  // namespace

void TFilterRoleObj::Execute()
{
    Walk([this](int, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain))
            return false;
        const std::string role = AddressChecks::RoleOf(local);
        if (role.empty())
            return false;
        NoteRemoval(DataConst::NoteRoleAccount.arg(Utf8Text(role)));
        return true;
    });
}

void TFilterDisposableObj::Execute()
{
    TDomainVerdicts verdicts([](std::string_view domain) {
        const std::string listed = AddressChecks::DisposableMatch(domain);
        return listed.empty() ? QString() : DataConst::NoteDisposableDomain.arg(Utf8Text(listed));
    });
    Walk([&](int, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain))
            return false;
        const QString &note = verdicts.Of(domain);
        if (note.isEmpty())
            return false;
        NoteRemoval(note);
        return true;
    });
}

void TFilterLookalikeObj::Execute()
{
    TDomainVerdicts verdicts([](std::string_view domain) {
        using AddressChecks::TLookalike;
        const AddressChecks::TLookalikeVerdict verdict = AddressChecks::Lookalike(domain);
        switch (verdict.Kind) {
        case TLookalike::None:
            break;
        case TLookalike::Invisible:
            return DataConst::NoteInvisibleCharacters;
        case TLookalike::LooksLike:
            return DataConst::NoteLooksLike.arg(Utf8Text(verdict.Imitated));
        case TLookalike::MixedScripts:
            return DataConst::NoteMixedScripts;
        case TLookalike::OtherScript:
            return DataConst::NoteOtherScript;
        }
        return QString();
    });
    Walk([&](int, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain))
            return false;
        const QString &note = verdicts.Of(domain);
        if (note.isEmpty())
            return false;
        NoteRemoval(note);
        return true;
    });
}

void TFixDomainTyposObj::Execute()
{
    // The lines this filter looks at: addresses, and addresses but for a
    // missing ending ("kim@gmail").
    const auto domainOf = [](std::string_view line, std::string_view &local, std::string_view &domain) {
        const AddressParser::TReason reason = AddressParser::Check(line);
        if (reason != AddressParser::TReason::None && reason != AddressParser::TReason::NoTopLevelDomain)
            return false;
        if (!AddressChecks::Split(line, local, domain))
            return false;
        return reason == AddressParser::TReason::None || domain.find('.') == std::string_view::npos;
    };
    // How many lines use each domain (case-blind): a domain that more than
    // one line uses is taken to exist as written.
    QHash<QByteArray, int> uses;
    std::string lower;
    const auto lowered = [&](std::string_view domain) {
        lower.assign(domain);
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        return QByteArray::fromRawData(lower.data(), qsizetype(lower.size()));
    };
    FEmailList.WalkBackward([&](int, std::string_view line, qsizetype) {
        std::string_view local, domain;
        if (domainOf(line, local, domain)) {
            const QByteArray key = lowered(domain);
            auto it = uses.find(key);
            if (it == uses.end())
                uses.insert(QByteArray(key.constData(), key.size()), 1);
            else
                ++it.value();
        }
        return true;
    });
    QHash<QByteArray, QByteArray> fixes;  // by domain as written; empty: none
    WalkEdits([&](int, std::string_view line, QByteArray &lines) {
        std::string_view local, domain;
        if (!domainOf(line, local, domain) || uses.value(lowered(domain)) > 1)
            return TFate::Stays;
        const QByteArray key = QByteArray::fromRawData(domain.data(), qsizetype(domain.size()));
        auto it = fixes.constFind(key);
        if (it == fixes.constEnd()) {
            const std::string fix = AddressChecks::TypoFix(domain);
            it = fixes.insert(QByteArray(domain.data(), qsizetype(domain.size())),
                              QByteArray(fix.data(), qsizetype(fix.size())));
        }
        if (it.value().isEmpty())
            return TFate::Stays;
        // The line as written up to its domain, then the domain it meant.
        lines = QByteArray(line.data(), qsizetype(domain.data() - line.data())) + it.value();
        NoteRemoval(DataConst::NoteFixedDomain.arg(QString::fromLatin1(it.value())));
        return TFate::Corrected;
    });
}

TFilterMailboxObj::TFilterMailboxObj(TListText List, bool CreateSuspended, bool GmailRules)
    : TFilterBaseObj(std::move(List), CreateSuspended), FGmailRules(GmailRules)
{}

TFilterMailboxObj::TFilterMailboxObj(const TStringList &EmailList, bool CreateSuspended, bool GmailRules)
    : TFilterMailboxObj(TListText::FromLines(EmailList), CreateSuspended, GmailRules)
{}

void TFilterMailboxObj::Execute()
{
    // Walking from the last line, the first line of each mailbox met is the
    // one that stays: the keys seen so far, with that line's index. The keys
    // lie one after the other in one buffer; the table holds where.
    struct TSlot
    {
        quint64 Hash = 0;
        quint32 Offset = 0;
        quint32 Length = 0;
        qint32 Line = -1;
    };
    size_t capacity = 16;
    while (capacity < size_t(FEmailList.Count()) * 2)
        capacity *= 2;
    std::vector<TSlot> table(capacity);
    std::string keys;
    std::string key;
    const std::hash<std::string_view> hash;
    Walk([&](int i, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain) || !AddressChecks::MailboxKey(local, domain, FGmailRules, key))
            return false;
        const quint64 h = hash(key);
        for (size_t slot = size_t(h) & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
            TSlot &s = table[slot];
            if (s.Line < 0) {
                s = {h, quint32(keys.size()), quint32(key.size()), i};
                keys += key;
                return false;
            }
            if (s.Hash == h && std::string_view(keys).substr(s.Offset, s.Length) == key) {
                NoteRemoval(DataConst::NoteSameMailbox.arg(s.Line + 1));
                return true;
            }
        }
    });
}
