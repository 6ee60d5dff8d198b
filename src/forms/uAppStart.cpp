#include "forms/uAppStart.h"

#include "spreadsheet/uWorkbookWriter.h"

#include <QDir>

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

// The icons are built into the window library; this makes sure they are
// linked in (it must stand outside any namespace).
static void InitResources()
{
    Q_INIT_RESOURCE(sorvanta);
}

namespace AppStart {

namespace {

// The options that Qt's own application object takes off the command line;
// they are no error when the command line is checked before it exists.
QStringList WithoutQtOptions(const QStringList &arguments)
{
    static const QStringList withValue{"platform",      "platformpluginpath",
                                       "platformtheme", "plugin",
                                       "qmljsdebugger", "qwindowgeometry",
                                       "qwindowicon",   "qwindowtitle",
                                       "session",       "display",
                                       "geometry",      "title",
                                       "name",          "style",
                                       "stylesheet"};
    static const QStringList alone{"reverse", "widgetcount", "nograb", "dograb", "sync"};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (i > 0 && arg == QLatin1String("--")) {
            kept += arguments.mid(i);  // file names follow
            break;
        }
        QString name = arg;
        while (name.startsWith(u'-'))
            name.remove(0, 1);
        const bool joinedValue = name.contains(u'=');
        name = name.section(u'=', 0, 0);
        if (i == 0 || !arg.startsWith(u'-') || arg.size() < 2) {
            kept += arg;
        } else if (withValue.contains(name)) {
            if (!joinedValue)
                ++i;  // its value
        } else if (!alone.contains(name)) {
            kept += arg;
        }
    }
    return kept;
}

}  // namespace

void CheckCommandLine(int argc, char **argv)
{
    // No display is opened for this: --help, --version and a wrong option
    // are answered on the terminal alone.
    QCoreApplication app(argc, argv);
    ParseCommandLine(WithoutQtOptions(QCoreApplication::arguments()));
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
    // Workbooks handed to the spreadsheet application by earlier runs.
    RemoveOldWorkbookFolders(QDir::tempPath());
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

}  // namespace AppStart
