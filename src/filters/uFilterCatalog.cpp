/*
 * Keeps one table that pairs a filter's name with a function creating its worker, and looks names
 * up in it. Find answers null for an unknown name, whereas Make ends the program, so a name that
 * may be wrong should go through Find first.
 */
#include "filters/uFilterCatalog.h"

#include "filters/uAddressFilters.h"
#include "filters/uCheckFilters.h"
#include "filters/uEmailFilterObj.h"

#include <cstdlib>

namespace FilterCatalog {

const std::vector<TFilterEntry> &Entries()
{
    // Built once and never changed, so the pointers and references handed out stay valid. Each
    // worker is created suspended (`true`), which leaves the caller time to set its handlers
    // before calling Start.
    static const std::vector<TFilterEntry> entries{
        {QStringLiteral("invalid"), [](TListText list) { return new TFilterInValidObj(std::move(list), true); }},
        {QStringLiteral("duplicates"), [](TListText list) { return new TFilterDuplicateObj(std::move(list), true); }},
        {QStringLiteral("malformed"), [](TListText list) { return new TFilterMalformedObj(std::move(list), true); }},
        {QStringLiteral("extract"), [](TListText list) { return new TFilterExtractObj(std::move(list), true); }},
        {QStringLiteral("role"), [](TListText list) { return new TFilterRoleObj(std::move(list), true); }},
        {QStringLiteral("disposable"), [](TListText list) { return new TFilterDisposableObj(std::move(list), true); }},
        {QStringLiteral("lookalike"), [](TListText list) { return new TFilterLookalikeObj(std::move(list), true); }},
        {QStringLiteral("fix-typos"), [](TListText list) { return new TFixDomainTyposObj(std::move(list), true); }},
        {QStringLiteral("mailboxes"),
         [](TListText list) { return new TFilterMailboxObj(std::move(list), true, false); }},
    };
    return entries;
}

const TFilterEntry *Find(QStringView name)
{
    // Names are compared exactly, including case: "Role" does not find "role".
    for (const TFilterEntry &entry : Entries())
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

const TWorkerFactory &Make(QStringView name)
{
    const TFilterEntry *entry = Find(name);
    if (!entry)
        std::abort();  // a window command naming a filter nobody declared
    return entry->Make;
}

}  // namespace FilterCatalog
