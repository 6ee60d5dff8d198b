#pragma once
// Filter Dead Domains: a line that is an address goes when the DNS says
// definitely that its domain cannot receive mail. Each distinct domain is
// asked once (uDomainResolver), in the order the walk meets them, so that the
// lines go while the answers come; a line whose domain could not be checked
// stays and is listed after the removed ones with its note.

#include "dns/uDomainResolver.h"
#include "filters/uEmailFilterObj.h"

#include <string>
#include <string_view>
#include <vector>

// The distinct domains of a list's addresses and which one each line asks.
struct TDomainPlan
{
    std::vector<std::string> Domains;  // ASCII, lower case, in the order of a walk from the last line
    std::vector<int> LineDomain;       // per line: its domain, or -1 for a line that asks none
    int Lines = 0;
    qint64 AskingLines = 0;  // lines that ask a domain
    // The list's text the plan was made of, when the plan was made before
    // the run: a run over other text makes its own.
    QByteArray Text;

    // The plan for a list's lines: an address by the standard rule asks its
    // domain (an address literal none); every other line asks nothing.
    static TDomainPlan Of(const TListText &list);
    // The same for a list's text, which the plan keeps.
    static TDomainPlan OfText(QByteArray utf8);
};

class TFilterDeadDomainsObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    // `plan` may come from the question before the run; one made of other
    // text is made again.
    TFilterDeadDomainsObj(TListText List, bool CreateSuspended, TResolverOptions options, TDomainPlan plan = {});

    // The notes of the removed and of the kept lines, in this order.
    enum TNote { DoesNotExist, AcceptsNoMail, NoMailServer, NotChecked };

    // Known once the walk has ended.
    int UncheckedDomains() const { return FUncheckedDomains; }
    int UncheckedLines() const { return FUncheckedLines; }
    bool AnyAnswer() const { return FAnyAnswer; }
    int QuestionsSent() const { return FQuestionsSent; }

protected:
    void Execute() override;
    void WalkEnded() override;

private:
    TResolverOptions FOptions;
    TDomainPlan FPlan;
    TDomainResolver *FResolver = nullptr;  // while the walk runs
    QByteArray FUncheckedText;             // the kept lines that could not be checked, each followed by LF
    int FUncheckedDomains = 0;
    int FUncheckedLines = 0;
    int FQuestionsSent = 0;
    bool FAnyAnswer = false;
};
