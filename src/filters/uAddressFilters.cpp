/*
 * Applies the address rule line by line: one filter drops each line that Check refuses, the other
 * keeps, drops or rewrites a line by what Find returns.
 */
#include "filters/uAddressFilters.h"

#include "filters/uAddressExtract.h"
#include "filters/uAddressParser.h"

void TFilterMalformedObj::Execute()
{
    using AddressParser::TReason;
    QStringList reasons;
    // A text's position equals its enum value, the number NoteRemoval gets below, so skipping one
    // would shift the rest.
    for (int reason = 0; reason < AddressParser::ReasonCount; ++reason)
        reasons << AddressParser::ReasonText(TReason(reason));
    SetNoteTexts(reasons);
    Walk([this](int, std::string_view line) {
        const TReason reason = AddressParser::Check(line);
        if (reason == TReason::None)
            return false;
        NoteRemoval(int(reason));
        return true;
    });
}

void TFilterExtractObj::Execute()
{
    std::vector<AddressExtract::TFound> found;
    WalkEdits([&](int, std::string_view line, QByteArray &lines) {
        AddressExtract::Find(line, found);
        if (found.empty())
            return TFate::Goes;
        if (found.size() == 1 && found.front().In(line) == line)
            return TFate::Stays;
        lines.clear();
        for (const AddressExtract::TFound &address : found) {
            // Newlines go only between addresses, none after the last.
            if (!lines.isEmpty())
                lines += '\n';
            const std::string_view bytes = address.In(line);
            lines.append(bytes.data(), qsizetype(bytes.size()));
        }
        return TFate::Replaced;
    });
}
