#pragma once
// sorvanta clean: imports, filters and exports a list as the window's
// commands do, with no window and no display (a QCoreApplication is enough).

#include <QStringList>

namespace CleanCommand {

enum TExitStatus { ExitDone = 0, ExitUsage = 1, ExitInput = 2, ExitOutput = 3 };

// Runs the command on the arguments after "clean" and gives its exit status.
// Messages, the summary and the progress go to standard error; the list to
// standard output unless -o names a file.
int Run(const QStringList &arguments);

}  // namespace CleanCommand
