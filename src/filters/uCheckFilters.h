#pragma once
// The five filters of Check Addresses. Each looks only at lines that are
// addresses by the Internet standard's rule (AddressParser); every other
// line stays as it is. Each notes why a line goes, and decides once per
// distinct domain of a run (a table of the domains seen), not once a line.

#include "filters/uEmailFilterObj.h"

// The local part, case-blind and without a "+tag", is a role (info, sales, noreply).
class TFilterRoleObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};

// The domain, or a parent of it up to its registrable domain, is disposable.
class TFilterDisposableObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};

// The domain imitates another: invisible characters, mixed scripts, a
// confusable well-known mail domain.
class TFilterLookalikeObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};

// A domain that is a slip of a well-known mail domain's is replaced by it in
// place, the rest of the line as written; the result lists each changed line
// as it was. A domain that other lines of the list use too is taken to
// exist as written and stays.
class TFixDomainTyposObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};

// Lines that name one mailbox (AddressChecks::MailboxKey): of each group
// the last stays.
class TFilterMailboxObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    TFilterMailboxObj(TListText List, bool CreateSuspended, bool GmailRules);
    TFilterMailboxObj(const TStringList &EmailList, bool CreateSuspended, bool GmailRules);

protected:
    void Execute() override;
    QString NoteText(quint32 note) const override;

private:
    bool FGmailRules;
};
