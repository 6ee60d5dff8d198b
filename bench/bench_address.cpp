// The address rule (Filter Malformed Emails' test of one line) and the
// address finder (Extract Emails' work on one line) over a million lines,
// beside mawk's case-blind dedupe of the same file run in the same run.
//
// Each figure covers reading the file and splitting it into lines, then
// every line through the rule or the finder: once on the file's bytes, once
// on the lines as the list holds them (QString, turned into UTF-8 in one
// buffer kept from line to line, as a worker does).
//
// Usage: bench_address [lines]   (default 1000000)

#include "common/uDataType.h"
#include "filters/uAddressExtract.h"
#include "filters/uAddressParser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "uBenchSupport.h"

namespace {

using BenchSupport::MawkDedupeMs;
using BenchSupport::ReadAll;

// Lines of about 24 characters; one in ten is not an address by the
// standard (a blank, no top-level domain, two dots, an underscore in the
// domain, a blank around), one in two hundred has an international domain.
QByteArray FilterLine(qint64 i)
{
    const QByteArray n = QByteArray::number(i * 7919 % 10000019);
    switch (i * 7919 % 100) {
    case 0:
        return "user " + n + "@example.com";
    case 1:
        return "user" + n + "@example";
    case 2:
        return "user.." + n + "@example.com";
    case 3:
        return "user" + n + "@exa_mple.com";
    case 4 ... 9:
        return "user" + n + "@example.com ";
    case 10:
        return "user" + n + "@m\xc3\xbcller.example";
    case 11 ... 20:
        return "first-last+" + n + "@t-online.de";
    default:
        return "user" + n + "@example.com";
    }
}

// Lines as Extract Emails meets them: plain addresses, display names, CSV
// rows, header lines, lines without an address.
QByteArray ExtractLine(qint64 i)
{
    const QByteArray n = QByteArray::number(i * 7919 % 10000019);
    switch (i * 7919 % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
        return "user" + n + "@example.com";
    case 4:
    case 5:
        return "John Doe <john" + n + "@example.com>";
    case 6:
    case 7:
        return n + ",\"Doe, John\",john" + n + "@example.com,Berlin";
    case 8:
        return "To: \"Doe, John\" <john" + n + "@example.com>, jane@example.org";
    default:
        return "John Doe, Berlin, " + n;
    }
}

void WriteFile(const QString &path, qint64 lines, QByteArray (*make)(qint64))
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    for (qint64 i = 0; i < lines; ++i) {
        chunk += make(i) + '\n';
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write(chunk);
}

template <class Each>
void ForEachLine(const QByteArray &bytes, Each each)
{
    const std::string_view all(bytes.constData(), size_t(bytes.size()));
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        each(all.substr(start, end - start));
        start = end + 1;
    }
}

// The best of two runs of work(), in ms, and what the last one counted.
template <class Work>
double BestMs(Work work, qint64 &count)
{
    double best = 1e18;
    for (int run = 0; run < 2; ++run) {
        QElapsedTimer timer;
        timer.start();
        count = work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString filterFile = dir.filePath(QStringLiteral("filter.txt"));
    const QString extractFile = dir.filePath(QStringLiteral("extract.txt"));
    WriteFile(filterFile, lines, FilterLine);
    WriteFile(extractFile, lines, ExtractLine);

    // the lines as the list holds them
    const auto listOf = [](const QString &path) {
        TStringList list;
        ForEachLine(ReadAll(path), [&](std::string_view line) {
            list.append(QString::fromUtf8(line.data(), qsizetype(line.size())));
        });
        return list;
    };

    {
        const double mawkMs = MawkDedupeMs(filterFile);
        qint64 bad = 0;
        const double bytesMs = BestMs(
            [&] {
                qint64 n = 0;
                ForEachLine(ReadAll(filterFile), [&](std::string_view line) { n += !AddressParser::IsAddress(line); });
                return n;
            },
            bad);
        const TStringList list = listOf(filterFile);
        std::string buffer;
        qint64 badList = 0;
        const double listMs = BestMs(
            [&] {
                qint64 n = 0;
                for (const QString &line : list)
                    n += !AddressParser::IsAddress(AddressParser::Utf8Of(line, buffer));
                return n;
            },
            badList);
        std::printf("rule      %9lld lines %3.0f%% malformed  file %7.0f ms = %5.2f x mawk dedupe (%.0f ms)   "
                    "list %7.0f ms = %5.2f x\n",
                    static_cast<long long>(lines), 100.0 * bad / std::max<qint64>(lines, 1), bytesMs, bytesMs / mawkMs,
                    mawkMs, listMs, listMs / mawkMs);
        if (bad != badList)
            qFatal("the file and the list disagree: %lld and %lld", static_cast<long long>(bad),
                   static_cast<long long>(badList));
    }
    {
        const double mawkMs = MawkDedupeMs(extractFile);
        std::vector<AddressExtract::TFound> found;
        qint64 count = 0;
        const double bytesMs = BestMs(
            [&] {
                qint64 n = 0;
                ForEachLine(ReadAll(extractFile), [&](std::string_view line) {
                    AddressExtract::Find(line, found);
                    n += qint64(found.size());
                });
                return n;
            },
            count);
        const TStringList list = listOf(extractFile);
        std::string buffer;
        qint64 countList = 0;
        const double listMs = BestMs(
            [&] {
                qint64 n = 0;
                for (const QString &line : list) {
                    AddressExtract::Find(AddressParser::Utf8Of(line, buffer), found);
                    n += qint64(found.size());
                }
                return n;
            },
            countList);
        std::printf("extract   %9lld lines %9lld found  file %7.0f ms = %5.2f x mawk dedupe (%.0f ms)   "
                    "list %7.0f ms = %5.2f x\n",
                    static_cast<long long>(lines), static_cast<long long>(count), bytesMs, bytesMs / mawkMs, mawkMs,
                    listMs, listMs / mawkMs);
        if (count != countList)
            qFatal("the file and the list disagree");
    }
    return 0;
}
