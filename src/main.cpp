// Sorvanta: a desktop tool for cleaning lists of e-mail addresses.

#include "cli/uCleanCommand.h"
#include "common/uDataConst.h"
#include "common/uLargeMemory.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmMain.h"
#include "forms/uWorkbookHandOff.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // sorvanta clean works without a window and needs no display.
    if (argc > 1 && std::strcmp(argv[1], "clean") == 0) {
        LargeMemory::StartAgainWithHugePageAllocations(argv);
        QCoreApplication app(argc, argv);
        return CleanCommand::Run(QCoreApplication::arguments().mid(2));
    }
    // --help, --version and a wrong option end here, without a display.
    AppStart::CheckCommandLine(argc, argv);
    if (!AppStart::HasDisplay(argc, argv)) {
        std::fputs(DataConst::NoDisplay.toLocal8Bit().constData(), stderr);
        return 1;
    }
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
