// Loads and saves a million-line address file and prints wall times and peak memory.
// Usage: bench_textfile [lines]   (default 1000000)

#include "common/uErrors.h"
#include "textfile/uTextFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

long PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// ~24-byte addresses, all different, deterministic.
QByteArray AddressFile(qint64 lines, const QByteArray &mark)
{
    static const char *const Domains[] = {"example.com", "mail.test", "corp.example", "post.invalid"};
    QByteArray bytes = mark;
    bytes.reserve(lines * 26 + mark.size());
    for (qint64 i = 0; i < lines; ++i) {
        bytes += "user";
        bytes += QByteArray::number(i * 7919 % 10000019);
        bytes += '@';
        bytes += Domains[i % 4];
        bytes += "\r\n";
    }
    return bytes;
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

void Report(const char *what, qint64 ms, qint64 lines, qint64 bytes)
{
    std::printf("%-34s %7lld ms  %9lld lines  %6.1f MB  peak RSS %5ld MB\n", what,
                static_cast<long long>(ms), static_cast<long long>(lines), bytes / 1e6, PeakRssMb());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 lines = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    const QString utf8 = dir.filePath(QStringLiteral("utf8.txt"));
    const QString utf16 = dir.filePath(QStringLiteral("utf16.txt"));
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));

    {
        const QByteArray bytes = AddressFile(lines, {});
        Write(plain, bytes);
        Write(utf8, QByteArray("\xEF\xBB\xBF") + bytes);
        QByteArray wide("\xFF\xFE");
        const QString text = QString::fromLatin1(bytes);
        wide.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);  // little-endian host
        Write(utf16, wide);
    }
    Report("files generated", 0, lines, QFileInfo(plain).size());

    try {
        QElapsedTimer timer;
        const struct { const char *name; QString path; } inputs[] = {
            {"LoadLines, no mark (system)", plain},
            {"LoadLines, UTF-8 mark", utf8},
            {"LoadLines, UTF-16 LE mark", utf16},
        };
        QStringList loaded;
        for (const auto &input : inputs) {
            loaded = QStringList();
            timer.start();
            loaded = TextFile::LoadLines(input.path);
            Report(input.name, timer.elapsed(), loaded.size(), QFileInfo(input.path).size());
        }

        timer.start();
        const QByteArray encoded = TextFile::EncodeLines(loaded);
        Report("EncodeLines", timer.elapsed(), loaded.size(), encoded.size());

        timer.start();
        TextFile::SaveLines(saved, loaded);
        Report("SaveLines (new file)", timer.elapsed(), loaded.size(), QFileInfo(saved).size());

        timer.start();
        TextFile::SaveLines(saved, loaded);
        Report("SaveLines (over existing file)", timer.elapsed(), loaded.size(), QFileInfo(saved).size());
    } catch (const ESorvantaError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
