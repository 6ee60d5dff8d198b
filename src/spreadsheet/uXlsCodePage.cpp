#include "spreadsheet/uXlsCodePage.h"

#include "spreadsheet/uMacCodePages.h"
#include "spreadsheet/uWorkbookReader.h"

#include "common/uDataConst.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace {

// iconv's name of a Windows code page number, as CODEPAGE records give them.
std::string IconvName(int codePage)
{
    switch (codePage) {
    case 0:
    case 367:    // US-ASCII
    case 1200:   // UTF-16: the 8-bit texts of such a file are Latin 1
    case 32769:  // Windows Latin 1, as Excel takes it
        return "CP1252";
    case 10000:  // Mac Roman
    case 32768:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    case 10017:
        return "MAC-UK";
    case 10029:  // Mac Central European, as Excel for Mac writes it
        return "MAC-CENTRALEUROPE";
    case 1361:
        return "JOHAB";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 65001:
        return "UTF-8";
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

void AppendCodePoint(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

constexpr char Replacement[] = "\xEF\xBF\xBD";

}  // namespace

void AppendUtf16AsUtf8(std::string &out, const char16_t *p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            AppendCodePoint(out, 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += Replacement;
        } else {
            AppendCodePoint(out, c);
        }
    }
}

TXlsCodePage::TXlsCodePage(int codePage) : FCodePage(codePage)
{}

TXlsCodePage::~TXlsCodePage()
{
    Close();
}

void TXlsCodePage::Close()
{
    if (FConverter)
        iconv_close(iconv_t(FConverter));
    FConverter = nullptr;
    FTried = false;
}

void TXlsCodePage::Set(int codePage)
{
    if (codePage == FCodePage)
        return;
    Close();
    FCodePage = codePage;
}

void TXlsCodePage::Append(std::string &out, const uint8_t *p, size_t n)
{
    size_t ascii = 0;
    while (ascii < n && p[ascii] < 0x80)
        ++ascii;
    if (ascii == n && FCodePage != 65000) {  // every code page read here but UTF-7 keeps ASCII as it is
        out.append(reinterpret_cast<const char *>(p), n);
        return;
    }
    if (const char16_t *upper = MacCodePageUpperHalf(FCodePage)) {
        for (size_t i = 0; i < n; ++i) {
            const char16_t c = p[i] < 0x80 ? char16_t(p[i]) : upper[p[i] - 0x80];
            AppendUtf16AsUtf8(out, &c, 1);
        }
        return;
    }
    if (!FTried) {
        FTried = true;
        const iconv_t cd = iconv_open("UTF-8", IconvName(FCodePage).c_str());
        FConverter = cd == iconv_t(-1) ? nullptr : cd;
    }
    if (!FConverter)
        FailWorkbook(DataConst::XlsCharsetUnsupported);
    const iconv_t cd = iconv_t(FConverter);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each text
    char *in = const_cast<char *>(reinterpret_cast<const char *>(p));
    size_t inLeft = n;
    char buffer[1024];
    for (;;) {
        char *o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t rc = inLeft ? iconv(cd, &in, &inLeft, &o, &oLeft) : iconv(cd, nullptr, nullptr, &o, &oLeft);
        const int error = errno;
        out.append(buffer, size_t(o - buffer));
        if (rc != size_t(-1)) {
            if (inLeft == 0 && o == buffer)
                break;  // flushed: no character is left in the state
            continue;
        }
        if (error == E2BIG)
            continue;
        // a byte the code page does not define, or a character cut off at the text's
        // end: what the state holds comes first, then the replacement
        o = buffer;
        oLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &o, &oLeft);
        out.append(buffer, size_t(o - buffer));
        out += Replacement;
        ++in;
        --inLeft;
    }
}
