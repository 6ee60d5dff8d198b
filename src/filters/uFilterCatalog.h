#pragma once
// The filters that need nothing but the list, each declared once by the name
// the command line gives it; the window's commands make their workers from
// the same entries, so a filter cannot be in one and missing from the other.

#include "filters/uListRun.h"

#include <QString>
#include <QStringView>

#include <vector>

struct TFilterEntry
{
    QString Name;  // as `sorvanta clean --filter NAME` takes it
    TWorkerFactory Make;
};

namespace FilterCatalog {

const std::vector<TFilterEntry> &Entries();
// The entry of that name, or null.
const TFilterEntry *Find(QStringView name);
// The worker factory of a declared filter (the name must be declared).
const TWorkerFactory &Make(QStringView name);

}  // namespace FilterCatalog
