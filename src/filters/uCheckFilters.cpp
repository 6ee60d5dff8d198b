#include "filters/uCheckFilters.h"

#include "common/uDataConst.h"
#include "filters/uAddressChecks.h"
#include "filters/uAddressParser.h"

#include <QHash>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

QString Utf8Text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Answers by domain as written, each domain decided once a run: one
// open-addressing table of slots (hash, where the domain's bytes lie in one
// buffer, the answer), so that a line costs one hash and mostly one slot.
template <class T>
class TDomainTable
{
public:
    explicit TDomainTable(std::function<T(std::string_view domain)> decide) : FDecide(std::move(decide))
    {
        FSlots.resize(FMask + 1);
    }

    const T &Of(std::string_view domain)
    {
        const quint64 h = FHash(domain) | 1;  // 0 marks a free slot
        for (size_t k = size_t(h) & FMask;; k = (k + 1) & FMask) {
            TSlot &slot = FSlots[k];
            if (slot.Hash == 0) {
                slot.Hash = h;
                slot.Offset = FBytes.size();
                slot.Length = domain.size();
                FBytes.append(domain);
                slot.Answer = FAnswers.size();
                FAnswers.push_back(FDecide(domain));
                const T &answer = FAnswers.back();
                if (++FUsed * 2 > FMask)
                    Grow();
                return answer;
            }
            if (slot.Hash == h && std::string_view(FBytes).substr(slot.Offset, slot.Length) == domain)
                return FAnswers[slot.Answer];
        }
    }

private:
    struct TSlot
    {
        quint64 Hash = 0;
        size_t Offset = 0;
        size_t Length = 0;
        size_t Answer = 0;
    };

    void Grow()
    {
        std::vector<TSlot> old;
        old.swap(FSlots);
        FMask = FMask * 2 + 1;
        FSlots.resize(FMask + 1);
        for (const TSlot &slot : old) {
            if (slot.Hash == 0)
                continue;
            size_t k = size_t(slot.Hash) & FMask;
            while (FSlots[k].Hash != 0)
                k = (k + 1) & FMask;
            FSlots[k] = slot;
        }
    }

    std::function<T(std::string_view)> FDecide;
    std::hash<std::string_view> FHash;
    std::vector<TSlot> FSlots;
    size_t FMask = 1023;
    size_t FUsed = 0;
    std::string FBytes;
    std::deque<T> FAnswers;  // answers stay where they are as more come
};

// The domain of a line that is an address; false for any other line.
bool AddressDomain(std::string_view line, std::string_view &local, std::string_view &domain)
{
    return AddressParser::IsAddress(line) && AddressChecks::Split(line, local, domain);
}

}  // namespace

void TFilterRoleObj::Execute()
{
    QHash<QByteArray, int> notes;  // by role
    Walk([&](int, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain))
            return false;
        const std::string role = AddressChecks::RoleOf(local);
        if (role.empty())
            return false;
        const QByteArray key(role.data(), qsizetype(role.size()));
        auto it = notes.constFind(key);
        if (it == notes.constEnd())
            it = notes.insert(key, NoteIndex(DataConst::NoteRoleAccount.arg(Utf8Text(role))));
        NoteRemoval(it.value());
        return true;
    });
}

void TFilterDisposableObj::Execute()
{
    // A note's place for each domain; -1 for a domain whose lines stay.
    TDomainTable<int> notes([this](std::string_view domain) {
        const std::string listed = AddressChecks::DisposableMatch(domain);
        return listed.empty() ? -1 : NoteIndex(DataConst::NoteDisposableDomain.arg(Utf8Text(listed)));
    });
    Walk([&](int, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain))
            return false;
        const int note = notes.Of(domain);
        if (note < 0)
            return false;
        NoteRemoval(note);
        return true;
    });
}

void TFilterLookalikeObj::Execute()
{
    TDomainTable<int> notes([this](std::string_view domain) {
        using AddressChecks::TLookalike;
        const AddressChecks::TLookalikeVerdict verdict = AddressChecks::Lookalike(domain);
        switch (verdict.Kind) {
        case TLookalike::None:
            break;
        case TLookalike::Invisible:
            return NoteIndex(DataConst::NoteInvisibleCharacters);
        case TLookalike::LooksLike:
            return NoteIndex(DataConst::NoteLooksLike.arg(Utf8Text(verdict.Imitated)));
        case TLookalike::MixedScripts:
            return NoteIndex(DataConst::NoteMixedScripts);
        case TLookalike::OtherScript:
            return NoteIndex(DataConst::NoteOtherScript);
        }
        return -1;
    });
    Walk([&](int, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain))
            return false;
        const int note = notes.Of(domain);
        if (note < 0)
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
    // Each domain (case-blind) once: how many lines use it, and what it is a
    // slip of. A domain that more than one line uses is taken to exist as
    // written. The first pass notes each line's domain, the walk uses it.
    struct TDomain
    {
        int Uses = 0;
        int Note = -2;  // -2 not decided yet, -1 no slip, else the note's place
        QByteArray Fix;
    };
    std::vector<TDomain> domains;
    // Each spelling of a domain once; its lower-case form once more, only
    // when the spelling is new.
    QHash<QByteArray, int> byLowerCase;
    TDomainTable<int> ids([&](std::string_view domain) {
        QByteArray lower(domain.data(), qsizetype(domain.size()));
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        auto it = byLowerCase.constFind(lower);
        if (it == byLowerCase.constEnd()) {
            it = byLowerCase.insert(lower, int(domains.size()));
            domains.emplace_back();
        }
        return it.value();
    });
    std::vector<qint32> lineDomain(size_t(FEmailList.Count()), -1);
    FEmailList.WalkBackward([&](int i, std::string_view line, qsizetype) {
        // A Stop during this pass ends the run before any line changed.
        if (StopRequested())
            return false;
        std::string_view local, domain;
        if (!domainOf(line, local, domain))
            return true;
        const int id = ids.Of(domain);
        ++domains[size_t(id)].Uses;
        lineDomain[size_t(i)] = id;
        return true;
    });
    byLowerCase.clear();
    WalkEdits([&](int i, std::string_view line, QByteArray &lines) {
        const qint32 id = lineDomain[size_t(i)];
        if (id < 0)
            return TFate::Stays;
        TDomain &d = domains[size_t(id)];
        if (d.Uses > 1)
            return TFate::Stays;
        const size_t at = line.rfind('@');
        if (d.Note == -2) {
            const std::string fix = AddressChecks::TypoFix(line.substr(at + 1));
            d.Fix = QByteArray(fix.data(), qsizetype(fix.size()));
            d.Note = fix.empty() ? -1 : NoteIndex(DataConst::NoteFixedDomain.arg(QString::fromLatin1(d.Fix)));
        }
        if (d.Note < 0)
            return TFate::Stays;
        // The line as written up to its domain, then the domain it meant.
        lines = QByteArray(line.data(), qsizetype(at + 1)) + d.Fix;
        NoteRemoval(d.Note);
        return TFate::Corrected;
    });
}

TFilterMailboxObj::TFilterMailboxObj(TListText List, bool CreateSuspended, bool GmailRules)
    : TFilterBaseObj(std::move(List), CreateSuspended), FGmailRules(GmailRules)
{}

TFilterMailboxObj::TFilterMailboxObj(const TStringList &EmailList, bool CreateSuspended, bool GmailRules)
    : TFilterMailboxObj(TListText::FromLines(EmailList), CreateSuspended, GmailRules)
{}

QString TFilterMailboxObj::NoteText(quint32 note) const
{
    return DataConst::NoteSameMailbox.arg(note + 1);
}

void TFilterMailboxObj::Execute()
{
    // A note is the kept line's index.
    SetNumberedNotes();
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
    // Each domain's form once (empty for one IDNA refuses).
    TDomainTable<std::string> forms([](std::string_view domain) {
        const AddressChecks::TDomainForms mapped = AddressChecks::MapDomain(domain);
        return mapped.Ok ? mapped.Ascii : std::string();
    });
    Walk([&](int i, std::string_view line) {
        std::string_view local, domain;
        if (!AddressDomain(line, local, domain))
            return false;
        const std::string &ascii = forms.Of(domain);
        if (ascii.empty() || !AddressChecks::MailboxKeyOfAscii(local, ascii, FGmailRules, key))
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
                NoteRemoval(s.Line);
                return true;
            }
        }
    });
}
