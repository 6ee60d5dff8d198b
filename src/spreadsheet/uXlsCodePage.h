#pragma once
// The 8-bit texts of Excel 2.x to 95 workbooks (and of any workbook's
// CODEPAGE record) in UTF-8, through the C library's iconv, or Apple's
// tables for the Mac code pages iconv lacks (uMacCodePages.h). Each text is
// converted on its own, from a fresh conversion state that is flushed at its
// end: a code page that combines characters (1258) never carries one into
// the next text.

#include <cstddef>
#include <cstdint>
#include <string>

class TXlsCodePage
{
public:
    // `codePage` as a CODEPAGE record gives it; 0 for none (Windows Latin 1).
    explicit TXlsCodePage(int codePage = 0);
    ~TXlsCodePage();
    TXlsCodePage(const TXlsCodePage &) = delete;
    TXlsCodePage &operator=(const TXlsCodePage &) = delete;

    void Set(int codePage);
    // Appends the UTF-8 of `n` bytes to `out`; a byte that the code page does
    // not define becomes U+FFFD. Throws EWorkbookFailure when a text needs a
    // code page that this system cannot convert.
    void Append(std::string &out, const uint8_t *p, size_t n);

private:
    void Close();

    int FCodePage = 0;
    void *FConverter = nullptr;  // iconv_t, opened on the first text that needs it
    bool FTried = false;
};

// UTF-16 code units as UTF-8, appended to `out`; a lone surrogate becomes U+FFFD.
void AppendUtf16AsUtf8(std::string &out, const char16_t *p, size_t n);
