// Fuzz target: the suppression list of Delete Emails Listed In File. The input
// is a piece length (its first byte), a suppression file's text up to the first
// NUL byte, given in pieces of that length, and then lines of the list, one a
// line; every line must be listed exactly when a plain set of the folded
// entries and domains says so, asked as UTF-8 and as text.

#include "fuzz_support.h"

#include "common/uDataType.h"
#include "filters/uSuppressionList.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <cstdint>
#include <string_view>

namespace {

QString Folded(QByteArrayView utf8)
{
    return FoldText(QString::fromUtf8(utf8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView input(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    const qsizetype nul = input.indexOf('\0');
    const QByteArrayView file = nul < 0 ? input : input.first(nul);
    const QByteArrayView lines = nul < 0 ? QByteArrayView() : input.sliced(nul + 1);

    TSuppressionList list;
    for (qsizetype at = 0; at < file.size(); at += piece)
        list.AddLines(file.sliced(at, std::min(piece, file.size() - at)));
    list.FinishLines();

    // What the list should hold: its entries trimmed and folded, and the bare
    // domains among them.
    QSet<QString> entries, domains;
    for (const QByteArray &line : file.toByteArray().split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (entry.isEmpty())
            continue;
        const QString folded = FoldText(entry);
        entries.insert(folded);
        const qsizetype at = folded.lastIndexOf(u'@');
        if (at < 0)
            domains.insert(folded);
        else if (at == 0 && folded.size() > 1)
            domains.insert(folded.mid(1));
    }
    FUZZ_CHECK(list.EntryCount() == entries.size());
    FUZZ_CHECK(list.DomainCount() == domains.size());
    FUZZ_CHECK(list.IsEmpty() == entries.isEmpty());

    for (const QByteArray &line : lines.toByteArray().split('\n')) {
        const QString folded = Folded(line);
        const qsizetype at = folded.lastIndexOf(u'@');
        const bool expected = entries.contains(folded) || (at >= 0 && domains.contains(folded.mid(at + 1)));
        FUZZ_CHECK(list.Listed(std::string_view(line.constData(), size_t(line.size()))) == expected);
        FUZZ_CHECK(list.Listed(QStringView(QString::fromUtf8(line))) == expected);
    }
    return 0;
}
