#include "filters/uFilterCatalog.h"

#include "filters/uAddressFilters.h"
#include "filters/uEmailFilterObj.h"

#include <cstdlib>

namespace FilterCatalog {

const std::vector<TFilterEntry> &Entries()
{
    static const std::vector<TFilterEntry> entries{
        {QStringLiteral("invalid"), [](TListText list) { return new TFilterInValidObj(std::move(list), true); }},
        {QStringLiteral("duplicates"), [](TListText list) { return new TFilterDuplicateObj(std::move(list), true); }},
        {QStringLiteral("malformed"), [](TListText list) { return new TFilterMalformedObj(std::move(list), true); }},
        {QStringLiteral("extract"), [](TListText list) { return new TFilterExtractObj(std::move(list), true); }},
    };
    return entries;
}

const TFilterEntry *Find(QStringView name)
{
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
