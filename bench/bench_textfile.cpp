// Loads and saves a million-line address file and prints wall times and peak memory.
// Usage: bench_textfile [lines]   (default 1000000)
// Every measured step runs in a fresh copy of this program, so that each peak RSS is its own.

#include "common/uErrors.h"
#include "textfile/uTextFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "uBenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using BenchSupport::PeakRssMb;

// ~24-byte addresses, all different, deterministic.
QByteArray AddressText(qint64 lines)
{
    static const char *const Domains[] = {"example.com", "mail.test", "corp.example", "post.invalid"};
    QByteArray bytes;
    // 26 bytes a line covers the average: 4 for "user", mostly 7 digits, "@", about 11 for the
    // domain and 2 for the line end, so the text grows without reallocating.
    bytes.reserve(lines * 26);
    for (qint64 i = 0; i < lines; ++i) {
        bytes += "user";
        bytes += QByteArray::number(i * 7919 % 10000019);
        bytes += '@';
        bytes += Domains[i % 4];
        bytes += "\r\n";
    }
    return bytes;
}

void Write(const QString &path, const QByteArray &head, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too. Exiting with 2 makes RunInChild return false in the
    // parent, which then stops.
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

void Report(const char *what, qint64 ms, qint64 lines, const QString &path)
{
    // The peak is read here, while the caller still holds its lines, so it includes the loaded
    // list. An empty path shows as 0.0 MB.
    std::printf("%-36s %6lld ms  %8lld lines  %5.1f MB file  peak RSS %4ld MB\n", what, static_cast<long long>(ms),
                static_cast<long long>(lines), QFileInfo(path).size() / 1e6, PeakRssMb());
    std::fflush(stdout);
}

// One step, in this process: "generate FOLDER LINES", "idle LABEL", "load PATH LABEL" or
// "save SOURCE TARGET LABEL". Peak RSS carries over from the parent into a child, so the
// parent itself does no heavy work.
int Step(int argc, char **argv)
{
    try {
        QElapsedTimer timer;
        // main has checked that argc is at least 4, so argv[2] and argv[3] exist; steps that read
        // further arguments test their exact count.
        if (std::strcmp(argv[2], "generate") == 0 && argc == 5) {
            const QString folder = QString::fromLocal8Bit(argv[3]);
            const QByteArray bytes = AddressText(std::atoll(argv[4]));
            Write(folder + u"/plain.txt"_qs, {}, bytes);
            Write(folder + u"/utf8.txt"_qs, "\xEF\xBB\xBF", bytes);
            // The addresses are pure ASCII, so each byte becomes one UTF-16 code unit and the file
            // holds twice the bytes, plus the mark.
            const QString text = QString::fromLatin1(bytes);
            Write(folder + u"/utf16.txt"_qs, "\xFF\xFE",
                  QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));  // little-endian host
        } else if (std::strcmp(argv[2], "idle") == 0) {
            // The baseline: what the process takes before any file work, to compare the other
            // peaks with.
            Report(argv[3], 0, 0, QString());
        } else if (std::strcmp(argv[2], "load") == 0 && argc == 5) {
            timer.start();
            const QStringList lines = TextFile::LoadLines(QString::fromLocal8Bit(argv[3]));
            Report(argv[4], timer.elapsed(), lines.size(), QString::fromLocal8Bit(argv[3]));
        } else if (std::strcmp(argv[2], "save") == 0 && argc == 6) {
            // Loaded before the timer starts: the time is that of saving alone, but the peak still
            // includes the load.
            const QStringList lines = TextFile::LoadLines(QString::fromLocal8Bit(argv[3]));
            const QString target = QString::fromLocal8Bit(argv[4]);
            timer.start();
            TextFile::SaveLines(target, lines);
            Report(argv[5], timer.elapsed(), lines.size(), target);
        } else {
            return 2;
        }
    } catch (const ESorvantaError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Needed before any step is started, as RunInChild asks it for the path of this program.
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--step") == 0)
        return Step(argc, argv);

    const qint64 lines = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // Removes the folder and its files when main returns, so it has to outlive every child.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    const QString utf8 = dir.filePath(QStringLiteral("utf8.txt"));
    const QString utf16 = dir.filePath(QStringLiteral("utf16.txt"));
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    // The order matters: "generate" makes the files the others read, under the same names as
    // above, and the first save creates the file that the second one overwrites.
    const QStringList steps[] = {
        {u"generate"_qs, dir.path(), QString::number(lines)},
        {u"idle"_qs, u"program without work"_qs},
        {u"load"_qs, plain, u"LoadLines, no mark (system encoding)"_qs},
        {u"load"_qs, utf8, u"LoadLines, UTF-8 mark"_qs},
        {u"load"_qs, utf16, u"LoadLines, UTF-16 LE mark"_qs},
        {u"save"_qs, plain, saved, u"SaveLines, new file (after a load)"_qs},
        {u"save"_qs, plain, saved, u"SaveLines, over the existing file"_qs},
    };
    for (const QStringList &step : steps) {
        // Waits for the child, so steps never overlap; after a failed one the rest are skipped.
        if (!BenchSupport::RunInChild(QStringList{u"--step"_qs} + step))
            return 1;
    }
    return 0;
}
