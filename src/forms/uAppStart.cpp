#include "forms/uAppStart.h"

#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmMain.h"
#include "forms/uFmProgress.h"

#include <QtGlobal>

// The icons are built into the window library; this makes sure they are
// linked in (it must stand outside any namespace).
static void InitResources()
{
    Q_INIT_RESOURCE(sorvanta);
}

namespace AppStart {

void CreateForms()
{
    InitResources();
    // The secondary windows belong to the main window, which frees them with itself.
    FmMain = new TFmMain;
    FmProgress = new TFmProgress(FmMain);
    FmInvalidEmails = new TFmInvalidEmails(FmMain);
    FmImportFromExcel = new TFmImportFromExcel(FmMain);
    FmDeleteEmails = new TFmDeleteEmails(FmMain);
}

void DestroyForms()
{
    delete FmMain;
    FmMain = nullptr;
    FmProgress = nullptr;
    FmInvalidEmails = nullptr;
    FmImportFromExcel = nullptr;
    FmDeleteEmails = nullptr;
}

} // namespace AppStart
