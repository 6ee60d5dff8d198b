// The address rule (Filter Malformed Emails' test of one line) and the
// address finder (Extract Emails' work on one line) over a million lines,
// beside mawk's case-blind dedupe of the same file run in the same run.
//
// Each figure covers reading the file and splitting it into lines, then
// every line through the rule or the finder: once on the file's bytes, once
// on the lines as the list holds them (QString, turned into UTF-8 in one
// buffer kept from line to line, as a worker does).
//
// With --hostile it runs the hostile lines instead, each through the finder
// (Extract Emails) or the rule (Filter Malformed Emails) in a fresh copy of
// this program, so that each peak of memory is its own: its throughput
// beside mawk's dedupe of the same file, and its peak beside the bound of
// twice the input and 150 MB.
//
// Usage: bench_address [lines]              (default 1000000)
//        bench_address --hostile [case...]  (default every case)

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

// Domains of many labels in several scripts, the kind whose checks went to
// the IDNA library one by one: of about `size` bytes each (190: too long in
// ASCII, 90: addresses). `distinct`: how many different labels the file
// holds (0: every label its own). `capitals`: the words in capitals, which
// the library maps.
QByteArray MixedScriptDomains(qint64 bytes, qint64 distinct, bool extract, int size = 190, bool capitals = false)
{
    static const char *const Words[] = {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80",  // пример
                                        "\xe4\xbe\x8b\xe5\xad\x90",                          // 例子
                                        "\xce\xb4\xce\xbf\xce\xba\xce\xb9\xce\xbc\xce\xae",  // δοκιμή
                                        "m\xc3\xbcller",
                                        "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",  // テスト
                                        "espa\xc3\xb1ol",
                                        "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",  // 한국어
                                        "b\xc3\xbc"
                                        "cher"};
    QByteArray out;
    qint64 label = 0;
    for (qint64 line = 0; out.size() < bytes; ++line) {
        QByteArray domain;
        while (domain.size() < size) {
            const qint64 n = distinct ? (label * 7919) % distinct : label;
            const QByteArray word = Words[n % 8];
            domain += (capitals ? QString::fromUtf8(word).toUpper().toUtf8() : word) + QByteArray::number(n / 8) + '.';
            ++label;
        }
        domain += "com";
        out += (extract ? "Mail: user" + QByteArray::number(line) + "@" : "user" + QByteArray::number(line) + "@")
               + domain + (extract ? ", thanks\n" : "\n");
    }
    return out;
}

struct THostileCase
{
    const char *Name;
    bool Extract;  // through the finder, else the rule
    QByteArray (*Make)();
};

const THostileCase HostileCases[] = {
    {"a@[ x 330,000 (990 KB)", true, [] { return QByteArray("a@[").repeated(330000); }},
    {"a@[ x 1,430,000 (4.3 MB)", true, [] { return QByteArray("a@[").repeated(1430000); }},
    {"\\xC1@[x.8# x 110,000 (990 KB)", true, [] { return QByteArray("\xC1@[x.8#").repeated(110000); }},
    {"\\xC1@[x.8# x 480,000 (4.3 MB)", true, [] { return QByteArray("\xC1@[x.8#").repeated(480000); }},
    {"10 MB of < and an address", true, [] { return QByteArray(10 << 20, '<') + " a@b.example"; }},
    {"To: and 10 MB of < and an address", true, [] { return "To: " + QByteArray(10 << 20, '<') + " a@b.example"; }},
    {"<a@ x 3,500,000 (10 MB)", true, [] { return QByteArray("<a@").repeated(3500000); }},
    {"To: and 10 MB of , and an address", true, [] { return "To: " + QByteArray(10 << 20, ',') + " a@b.example"; }},
    {"To: and 10 MB of @", true, [] { return "To: " + QByteArray(10 << 20, '@'); }},
    {"To: and g: x 5,000,000 and an address", true,
     [] { return "To: " + QByteArray("g:").repeated(5 << 20) + "a@b.example"; }},
    {"To: and \"\" x 5,000,000 and an address", true,
     [] { return "To: " + QByteArray("\"\"").repeated(5 << 20) + "a@b.example"; }},
    {"To: and <a@ x 3,500,000", true, [] { return "To: " + QByteArray("<a@").repeated(3500000); }},
    {"To: and a@b.cd, x 1,500,000 (10 MB)", true, [] { return "To: " + QByteArray("a@b.cd, ").repeated(1500000); }},
    {"10 MB of mixed-script domains, 800 labels: rule", false, [] { return MixedScriptDomains(10 << 20, 800, false); }},
    {"10 MB of mixed-script domains, 800 labels: finder", true, [] { return MixedScriptDomains(10 << 20, 800, true); }},
    {"3 MB of mixed-script domains, all labels distinct: rule", false,
     [] { return MixedScriptDomains(3 << 20, 0, false); }},
    {"10 MB of mixed-script addresses, all labels distinct: rule", false,
     [] { return MixedScriptDomains(10 << 20, 0, false, 90); }},
    {"10 MB of mixed-script addresses, all labels distinct: finder", true,
     [] { return MixedScriptDomains(10 << 20, 0, true, 90); }},
    {"10 MB of capitals' addresses, 800 labels: rule", false,
     [] { return MixedScriptDomains(10 << 20, 800, false, 90, true); }},
    {"3 MB of capitals' addresses, all labels distinct: rule", false,
     [] { return MixedScriptDomains(3 << 20, 0, false, 90, true); }},
};

// In the child: every line of the file through the finder or the rule, once.
int RunHostile(bool extract, const QString &path)
{
    const QByteArray bytes = ReadAll(path);
    QElapsedTimer timer;
    timer.start();
    qint64 count = 0;
    std::vector<AddressExtract::TFound> found;
    ForEachLine(bytes, [&](std::string_view line) {
        if (extract) {
            AddressExtract::Find(line, found);
            count += qint64(found.size());
        } else {
            count += AddressParser::IsAddress(line);
        }
    });
    std::printf("%.1f %ld %lld\n", timer.nsecsElapsed() / 1e6, BenchSupport::PeakRssMb(),
                static_cast<long long>(count));
    return 0;
}

int Hostile(const QStringList &only)
{
    QTemporaryDir dir;
    for (const THostileCase &c : HostileCases) {
        if (!only.isEmpty() && !only.contains(QString::fromUtf8(c.Name)))
            continue;
        const QString path = dir.filePath(QStringLiteral("hostile.txt"));
        const QByteArray bytes = c.Make();
        {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
        }
        const double mb = bytes.size() / 1e6;
        const double mawkMs = MawkDedupeMs(path);
        QProcess child;
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--run"), c.Extract ? QStringLiteral("extract") : QStringLiteral("rule"), path});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            qFatal("the run of %s failed", c.Name);
        const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
        const double ms = answer.value(0).toDouble();
        std::printf("%-56s %6.1f MB  %-7s %8.1f ms = %7.1f MB/s   mawk dedupe %7.1f ms = %6.1f MB/s   "
                    "peak %4ld MB (bound %4.0f MB)   %s found\n",
                    c.Name, mb, c.Extract ? "finder" : "rule", ms, mb / (ms / 1000), mawkMs, mb / (mawkMs / 1000),
                    answer.value(1).toLong(), 2 * mb + 150, answer.value(2).constData());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--run")
        return RunHostile(QByteArray(argv[2]) == "extract", QString::fromLocal8Bit(argv[3]));
    if (argc > 1 && QByteArray(argv[1]) == "--hostile") {
        QStringList only;
        for (int i = 2; i < argc; ++i)
            only << QString::fromLocal8Bit(argv[i]);
        return Hostile(only);
    }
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
