#include "forms/uAppStart.h"

#include "common/uDataConst.h"
#include "forms/uFileImport.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmMain.h"
#include "forms/uFmProgress.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QtGlobal>

#include <cstring>

// The icons are built into the window library; this makes sure they are
// linked in (it must stand outside any namespace).
static void InitResources()
{
    Q_INIT_RESOURCE(sorvanta);
}

namespace AppStart {

bool AsksForHelpOrVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return false;  // file names follow
        for (const char *option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(arg, option) == 0)
                return true;
        }
    }
    return false;
}

QStringList ParseCommandLine(const QStringList &arguments)
{
    QCoreApplication::setApplicationVersion(DataConst::AppVersion);
    QCommandLineParser parser;
    parser.setApplicationDescription(DataConst::CommandLineDescription);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(DataConst::CommandLineFilesName, DataConst::CommandLineFilesHelp,
                                 DataConst::CommandLineFilesSyntax);
    parser.process(arguments);
    QStringList files;
    for (const QString &argument : parser.positionalArguments()) {
        const QUrl url(argument);
        files.append(QFileInfo(url.isLocalFile() ? url.toLocalFile() : argument).absoluteFilePath());
    }
    return files;
}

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

void ShowMainWindow(const QStringList &files)
{
    FmMain->showMaximized();
    if (!files.isEmpty())
        FileImport::ImportFilesLater(FmMain, files);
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
