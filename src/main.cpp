// Sorvanta: a desktop tool for cleaning lists of e-mail addresses.

#include "common/uDataConst.h"
#include "common/uLargeMemory.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmMain.h"
#include "forms/uWorkbookHandOff.h"

int main(int argc, char *argv[])
{
    // --help, --version and a wrong option end here, without a display.
    AppStart::CheckCommandLine(argc, argv);
    LargeMemory::StartAgainWithHugePageAllocations(argv);

    TApplication app(argc, argv);
    const QStringList files = AppStart::ParseCommandLine(TApplication::arguments());
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sorvanta-256.png")));
    TApplication::setDesktopFileName(DataConst::AppId);
    InstallDesktopWorkbookHandOff();

    AppStart::CreateForms();
    AppStart::ShowMainWindow(files);
    const int result = app.exec();
    // Deleting the main window ends the runs still under way.
    AppStart::DestroyForms();
    return result;
}
