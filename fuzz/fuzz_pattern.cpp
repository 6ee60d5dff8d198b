// Fuzz target: a typed pattern text (any UTF-16 code units) split into fragments.

#include "fuzz_support.h"

#include "filters/uPatternText.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Two bytes per code unit, so that every code unit, separators and quotes
    // included, can be reached; a last odd byte is a Latin-1 character.
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    if (size >= 2)
        std::memcpy(text.data(), data, (size / 2) * 2);
    if (size % 2)
        text += QChar(char16_t(data[size - 1]));

    const TStringList split = PatternText::Split(text);
    const TStringList fragments = PatternText::Fragments(text);
    qsizetype chars = 0;
    for (const QString &f : split)
        chars += f.size();
    FUZZ_CHECK(chars <= text.size());
    const QString lower = PatternText::LowerAscii(text);
    FUZZ_CHECK(lower.size() == text.size());
    for (const QString &f : fragments) {
        FUZZ_CHECK(!f.isEmpty());
        for (QChar c : f)
            FUZZ_CHECK(!(c >= u'A' && c <= u'Z'));
        // A fragment is text of the pattern, quotes aside.
        if (!f.contains(u'"'))
            FUZZ_CHECK(lower.contains(f));
    }
    return 0;
}
