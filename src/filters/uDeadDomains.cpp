/*
 * Removes address lines whose domain, by the resolver's verdict, does not exist or takes no mail.
 * A plan first maps the lines to a list of distinct ASCII domains; Execute hands that list to the
 * resolver, then walks the lines and waits for the verdict on each one's domain. Lines that could
 * not be checked stay in the list, and WalkEnded reports them after the removed ones.
 */
#include "filters/uDeadDomains.h"

#include "common/uDataConst.h"
#include "filters/uAddressParser.h"

#include <unordered_map>

TDomainPlan TDomainPlan::Of(const TListText &list)
{
    TDomainPlan plan;
    plan.Lines = list.Count();
    plan.LineDomain.assign(size_t(plan.Lines), -1);
    std::unordered_map<std::string, int> index;
    std::string domain;
    list.WalkBackward([&](int i, std::string_view line, qsizetype) {
        if (!AddressParser::AsciiDomain(line, domain))
            return true;
        const auto [it, added] = index.try_emplace(domain, int(plan.Domains.size()));
        if (added)
            plan.Domains.push_back(domain);
        plan.LineDomain[size_t(i)] = it->second;
        ++plan.AskingLines;
        return true;
    });
    return plan;
}

TDomainPlan TDomainPlan::OfText(QByteArray utf8)
{
    TDomainPlan plan = Of(TListText::FromUtf8(utf8));
    plan.Text = std::move(utf8);
    return plan;
}

TFilterDeadDomainsObj::TFilterDeadDomainsObj(TListText List, bool CreateSuspended, TResolverOptions options,
                                             TDomainPlan plan)
    : TFilterBaseObj(std::move(List), CreateSuspended), FOptions(std::move(options)), FPlan(std::move(plan))
{}

void TFilterDeadDomainsObj::Execute()
{
    SetNoteTexts({DataConst::DomainDoesNotExist, DataConst::DomainAcceptsNoMail, DataConst::DomainHasNoMailServer,
                  DataConst::DomainNotChecked});
    const std::string_view planned(FPlan.Text.constData(), size_t(FPlan.Text.size()));
    // LineDomain goes by line number, so a plan serves only the very text it was made from; one
    // made by Of alone carries no text and is built again.
    if (FPlan.Text.isNull() || planned != FEmailList.Text() || FPlan.Lines != FEmailList.Count())
        FPlan = TDomainPlan::Of(FEmailList);
    FPlan.Text = QByteArray();
    // The domains move over in plan order, so the indices in LineDomain also number the resolver's
    // domains.
    TDomainResolver resolver(std::move(FPlan.Domains), FOptions, [this] { return StopRequested(); });
    FResolver = &resolver;
    std::vector<bool> counted(size_t(resolver.Count()));
    Walk([&](int i, std::string_view line) {
        const int d = FPlan.LineDomain[size_t(i)];
        if (d < 0)
            return false;
        // The lines judged so far leave the list while this one waits.
        if (resolver.Verdict(d) == TDomainVerdict::Pending)
            FlushEvents();
        switch (resolver.WaitFor(d)) {
        case TDomainVerdict::NoSuchDomain:
            NoteRemoval(DoesNotExist);
            return true;
        case TDomainVerdict::NullMx:
            NoteRemoval(AcceptsNoMail);
            return true;
        case TDomainVerdict::NoMailServer:
            NoteRemoval(NoMailServer);
            return true;
        case TDomainVerdict::Unchecked:
            // A stop is not a failure to check: the lines after it were not asked.
            if (StopRequested())
                return false;
            // Three unchecked lines of one domain add 1 to FUncheckedDomains but 3 to
            // FUncheckedLines.
            if (!counted[size_t(d)]) {
                counted[size_t(d)] = true;
                ++FUncheckedDomains;
            }
            ++FUncheckedLines;
            FUncheckedText.append(line.data(), qsizetype(line.size()));
            FUncheckedText.append('\n');
            return false;
        case TDomainVerdict::Pending:
        case TDomainVerdict::Alive:
            return false;
        }
        return false;
    });
    // The resolver is local to this call, so the pointer must not outlive it.
    FResolver = nullptr;
    FAnyAnswer = resolver.AnyAnswer();
    FQuestionsSent = resolver.QuestionsSent();
}

void TFilterDeadDomainsObj::WalkEnded()
{
    // The kept lines that could not be checked follow the removed ones.
    FInValidText.append(FUncheckedText);
    // One note for each line just appended keeps notes and lines in step.
    for (int k = 0; k < FUncheckedLines; ++k)
        NoteRemoval(NotChecked);
    FUncheckedText = QByteArray();
    if (FUncheckedLines > 0)
        SetSummaryText(DataConst::DomainsNotChecked.arg(FUncheckedDomains).arg(FUncheckedLines));
    // Without a single answer nothing can have gone: the run says so instead
    // of listing every line as not checked.
    if (FUncheckedLines > 0 && FResolver && !FResolver->AnyAnswer() && !StopRequested())
        SetEndNotice(DataConst::NoDnsServerAnswered);
}
