/*
 * Turns the command's arguments into the TCleanOptions that CleanCommand::Run works from. One pass
 * collects inputs and filters in the order given, which is the order Run imports and applies them;
 * rules that span several options are checked after it. A mistake found here is thrown as
 * EUsageError, so Run can stop before it reads a file.
 */
#include "cli/uCleanOptions.h"

#include "common/uDataConst.h"
#include "filters/uFilterCatalog.h"

namespace CleanOptions {

TCleanOptions Parse(const QStringList &arguments)
{
    TCleanOptions options;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        if (optionsEnded || arg == u"-" || !arg.startsWith(u'-')) {
            options.Inputs += arg;
            continue;
        }
        if (arg == u"--") {
            optionsEnded = true;
            continue;
        }
        // --name=value as well as --name value
        QString joined;
        bool hasJoined = false;
        if (arg.startsWith(u"--") && arg.contains(u'=')) {
            // Cuts at the first "=" only, so --include=a=b gives the value "a=b".
            joined = arg.section(u'=', 1);
            arg = arg.section(u'=', 0, 0);
            hasJoined = true;
        }
        // Steps i past the argument it takes, so the loop does not parse it again. That argument
        // may look like an option: "-o -q" names the output "-q".
        const auto value = [&]() -> QString {
            if (hasJoined)
                return joined;
            if (i + 1 >= arguments.size())
                throw EUsageError(DataConst::CleanMissingValue.arg(arg));
            return arguments[++i];
        };
        if (arg == u"-h" || arg == u"--help") {
            options.Help = true;
        } else if (arg == u"-q" || arg == u"--quiet") {
            options.Quiet = true;
        } else if (arg == u"--header") {
            options.Header = true;
        } else if (arg == u"--column") {
            options.Column = value();
        } else if (arg == u"--sheet") {
            options.Sheet = value();
        } else if (arg == u"-o" || arg == u"--output") {
            options.Output = value();
        } else if (arg == u"--excel") {
            options.Excel = value();
        } else if (arg == u"--removed") {
            options.Removed = value();
        } else if (arg == u"--filter") {
            TCleanFilter filter;
            filter.Name = value();
            if (filter.Name == u"listed")
                filter.ListedFile = value();
            else if (filter.Name != u"delete" && !FilterCatalog::Find(filter.Name))
                throw EUsageError(DataConst::CleanUnknownFilter.arg(filter.Name));
            options.Filters.push_back(std::move(filter));
        } else if (arg == u"--gmail") {
            // Applies to the latest filter, so --gmail must follow its --filter mailboxes. The
            // empty test comes first because back() needs an element.
            if (options.Filters.empty() || options.Filters.back().Name != u"mailboxes")
                throw EUsageError(DataConst::CleanGmailOutsideMailboxes);
            options.Filters.back().Gmail = true;
        } else if (arg == u"--include" || arg == u"--exclude") {
            if (options.Filters.empty() || options.Filters.back().Name != u"delete")
                throw EUsageError(DataConst::CleanOptionOutsideDelete.arg(arg));
            (arg == u"--include" ? options.Filters.back().Include : options.Filters.back().Exclude) = value();
        } else {
            throw EUsageError(DataConst::CleanUnknownOption.arg(arg));
        }
    }
    // Waits for the end of the loop since the two may come in either order; two delete filters may
    // use one each.
    for (const TCleanFilter &filter : options.Filters)
        if (!filter.Include.isNull() && !filter.Exclude.isNull())
            throw EUsageError(DataConst::CleanIncludeOrExclude);
    // Help lifts only this rule; the others still throw.
    if (!options.Help && options.Inputs.isEmpty())
        throw EUsageError(DataConst::CleanNoInput);
    if (!options.Excel.isEmpty() && !options.Output.isEmpty())
        throw EUsageError(DataConst::CleanOutputOrExcel);
    // Standard input can be read to its end only once.
    if (options.Inputs.count(QStringLiteral("-")) > 1)
        throw EUsageError(DataConst::CleanStdinTwice);
    return options;
}

}  // namespace CleanOptions
