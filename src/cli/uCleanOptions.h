#pragma once
// What `sorvanta clean` is asked to do, read off its command line.

#include "common/uErrors.h"

#include <QString>
#include <QStringList>

#include <vector>

// A filter as the command line names it, with what the window's dialog or
// file chooser would give it.
struct TCleanFilter
{
    QString Name;
    QString Include;     // delete: the "include" field
    QString Exclude;     // delete: the "exclude" field
    QString ListedFile;  // listed: the suppression file
    bool Gmail = false;  // mailboxes: Gmail's rules too (the dialog's check box)
};

struct TCleanOptions
{
    QStringList Inputs;  // "-" for standard input
    // The column a CSV file or workbook gives: by number from 1 or by the text
    // of its first row; the sheet by number from 1 or by name.
    QString Column = QStringLiteral("1");
    QString Sheet = QStringLiteral("1");
    bool Header = false;
    std::vector<TCleanFilter> Filters;
    QString Output;  // empty: standard output
    QString Excel;   // a workbook instead of the text
    QString Removed;
    bool Quiet = false;
    bool Help = false;
};

// A command line that asks for nothing this command does.
class EUsageError : public ESorvantaError
{
public:
    using ESorvantaError::ESorvantaError;
};

namespace CleanOptions {

// The arguments after "clean". Throws EUsageError.
TCleanOptions Parse(const QStringList &arguments);

}  // namespace CleanOptions
