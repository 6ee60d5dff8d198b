#pragma once
// The start sequence: the command line, the program's windows, created in
// their order, and the main window shown with the files to import.

#include <QStringList>

namespace AppStart {
// Reads the command line before the window system is opened: --help and
// --version print their text and end the program (status 0), an unknown
// option prints an error and ends it with status 1; otherwise it returns.
void CheckCommandLine(int argc, char **argv);
// Reads the command line (Qt's own options already taken off). --help and
// --version print their text and end the program here, an unknown option
// prints an error and ends it with status 1. Gives the file arguments as
// absolute paths (file: URLs as their paths), in their order.
QStringList ParseCommandLine(const QStringList &arguments);
// Whether a window can be shown: a platform chosen by QT_QPA_PLATFORM or
// -platform, or a display named by DISPLAY or WAYLAND_DISPLAY.
bool HasDisplay(int argc, char **argv);
// Creates the main window, the progress window, the result window, the
// picker and the Delete Emails dialog; none is shown.
void CreateForms();
// Shows the main window maximised; the files are imported, in order, once
// the event loop runs.
void ShowMainWindow(const QStringList &files);
// Frees them again (the program's end, and between tests).
void DestroyForms();
}  // namespace AppStart
