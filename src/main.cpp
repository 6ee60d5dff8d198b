// Sorvanta: a desktop tool for cleaning lists of e-mail addresses.

#include "filters/uEmailFilterObj.h"
#include "forms/uAppStart.h"
#include "forms/uApplication.h"
#include "forms/uFmMain.h"
#include "forms/uWorkbookHandOff.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sorvanta-256.png")));
    TApplication::setDesktopFileName(QStringLiteral("sorvanta"));
    InstallDesktopWorkbookHandOff();

    AppStart::CreateForms();
    FmMain->showMaximized();
    const int result = app.exec();
    TFilterBaseObj::ReleaseAll();
    AppStart::DestroyForms();
    return result;
}
