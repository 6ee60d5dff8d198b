// Fuzz target: the bytes of a text file through the decoder and the line splitter.

#include "fuzz_support.h"

#include "common/uErrors.h"
#include "common/uUtf8.h"
#include "textfile/uTextFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QStringLiteral("fuzz.txt");
    const bool utf8Marked =
        bytes.startsWith("\xEF\xBB\xBF") && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF");
    const qsizetype bad = utf8Marked ? Utf8::FirstInvalid(QByteArrayView(bytes).sliced(3)) : -1;
    QStringList lines;
    try {
        lines = TextFile::DecodeLines(bytes, name);
    } catch (const ESorvantaError &e) {
        // Only a UTF-8-marked file that is not UTF-8 is refused.
        FUZZ_CHECK(bad >= 0);
        FUZZ_CHECK(e.Message().contains(name));
        return 0;
    }
    FUZZ_CHECK(bad < 0);
    qsizetype chars = 0;
    for (const QString &line : lines) {
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));
        chars += line.size();
    }
    FUZZ_CHECK(chars <= qsizetype(size));
    // The lines written back and read again are the same lines, unless the text holds
    // lone surrogates, which the system encoding cannot carry.
    bool wellFormed = true;
    for (const QString &line : lines) {
        if (!QStringView(line).isValidUtf16()) {
            wellFormed = false;
            break;
        }
    }
    if (wellFormed) {
        const QByteArray again = TextFile::EncodeLines(lines);
        if (!again.startsWith("\xFF\xFE") && !again.startsWith("\xFE\xFF") && !again.startsWith("\xEF\xBB\xBF"))
            FUZZ_CHECK(TextFile::DecodeLines(again, name) == lines);
    }
    return 0;
}
