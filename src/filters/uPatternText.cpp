/*
 * Turns a typed pattern text into search fragments. Fragments lower-cases the text, has Split cut
 * it up and then drops the empty pieces. Split is one scan from left to right whose position is
 * shared with skipSpaces, and each turn of its loop yields one fragment and takes at most one ";"
 * after it.
 */
#include "filters/uPatternText.h"

namespace PatternText {

namespace {
bool IsSpace(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}
}  // namespace

QString LowerAscii(const QString &text)
{
    QString result = text;
    // The non-const data() detaches the shared copy, so writing through p leaves the caller's text
    // as it was.
    char16_t *p = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0, n = result.size(); i < n; ++i)
        if (p[i] >= u'A' && p[i] <= u'Z')
            p[i] = char16_t(p[i] + 32);
    return result;
}

TStringList Split(const QString &text)
{
    TStringList fragments;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSpaces = [&] {
        while (i < n && IsSpace(text[i]))
            ++i;
    };

    skipSpaces();
    while (i < n) {
        QString fragment;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        fragment += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                fragment += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !IsSpace(text[i]) && text[i] != u';')
                ++i;
            fragment = text.mid(start, i - start);
        }
        fragments.append(fragment);

        skipSpaces();
        if (i < n && text[i] == u';') {
            // A ";" as the very last character adds an empty fragment: "a;" gives "a" and "", but
            // "a; " gives only "a".
            if (i == n - 1)
                fragments.append(QString());
            ++i;
            skipSpaces();
        }
    }
    return fragments;
}

TStringList Fragments(const QString &text)
{
    TStringList fragments = Split(LowerAscii(text));
    fragments.removeAll(QString());
    return fragments;
}

}  // namespace PatternText
