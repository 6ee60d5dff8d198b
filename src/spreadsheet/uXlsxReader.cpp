// .xlsx reading: the zip container through libzip, every XML part through
// expat's SAX interface (no DOM, no document types, no entities). A sheet is
// parsed once, straight into a TSheetData.

#include "spreadsheet/uWorkbookReader.h"
#include "spreadsheet/uXlsCodePage.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "common/uFileOpen.h"

#include <QFile>

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Elements and attributes are matched by namespace URI and local name, never
// by prefix: an element of an extension namespace (x15:workbookPr) is not its
// namesake of the main one. The parse guard resolves every element's prefix
// against the xmlns declarations in scope (XML Namespaces 1.0) and gives the
// handlers the namespace as one of these: comparing URIs for each of the
// millions of elements of a sheet would cost as much as the parse.
enum class TNs : uint8_t {
    None,                  // no namespace
    Main,                  // SpreadsheetML's, transitional or strict (ECMA-376 Parts 1 and 4)
    Relationships,         // of relationship ids (r:id), transitional or strict
    PackageRelationships,  // of the package's relationship parts (_rels/*.rels)
    PreRelease,            // SpreadsheetML of Excel 2007's pre-releases, which no released program reads
    Other,
};

TNs NsOfUri(std::string_view uri)
{
    if (uri.empty())
        return TNs::None;
    if (uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
        || uri == "http://purl.oclc.org/ooxml/spreadsheetml/main")
        return TNs::Main;
    if (uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
        || uri == "http://purl.oclc.org/ooxml/officeDocument/relationships")
        return TNs::Relationships;
    if (uri == "http://schemas.openxmlformats.org/package/2006/relationships")
        return TNs::PackageRelationships;
    if (uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/5/main")
        return TNs::PreRelease;
    return TNs::Other;
}

struct TName
{
    TNs Ns;
    const char *Local;
};

// SpreadsheetML's own elements; those in no namespace are read alike.
bool InMainNs(TNs ns)
{
    return ns == TNs::Main || ns == TNs::None;
}
bool InPackageRelationshipsNs(TNs ns)
{
    return ns == TNs::PackageRelationships || ns == TNs::None;
}

// The value of the attribute `local` in no namespace, as SpreadsheetML's own
// attributes are; null when there is none.
const char *Attr(const char **atts, const char *local)
{
    for (int i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], local) == 0)
            return atts[i + 1];
    return nullptr;
}

// UTF-16 code units of a UTF-8 text: how spreadsheet programs count a cell's characters.
int64_t Utf16Length(std::string_view utf8)
{
    int64_t units = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

QString U(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}

// Decodes the _xHHHH_ escapes by which workbooks store characters that XML
// cannot hold. Each escape is one UTF-16 unit: a character outside the Basic
// Multilingual Plane is two escapes in a row (a surrogate pair); a half of
// one alone becomes U+FFFD.
bool EscapedUnit(std::string_view in, size_t i, char16_t &unit)
{
    if (in[i] != '_' || i + 7 > in.size() || in[i + 1] != 'x' || in[i + 6] != '_')
        return false;
    unsigned v = 0;
    const auto r = std::from_chars(in.data() + i + 2, in.data() + i + 6, v, 16);
    if (r.ec != std::errc() || r.ptr != in.data() + i + 6)
        return false;
    unit = char16_t(v);
    return true;
}

void AppendDecoded(std::string &out, std::string_view in)
{
    if (in.find("_x") == std::string_view::npos) {
        out.append(in);
        return;
    }
    for (size_t i = 0; i < in.size();) {
        char16_t units[2];
        if (EscapedUnit(in, i, units[0])) {
            i += 7;
            size_t n = 1;
            if (units[0] >= 0xD800 && units[0] <= 0xDBFF && i < in.size() && EscapedUnit(in, i, units[1])
                && units[1] >= 0xDC00 && units[1] <= 0xDFFF) {
                i += 7;
                n = 2;
            }
            AppendUtf16AsUtf8(out, units, n);
            continue;
        }
        out.push_back(in[i++]);
    }
}

std::string NormalizePath(const std::string &path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// Target of a relationship of part `source`, as a path inside the zip.
std::string ResolveTarget(const std::string &source, const std::string &target)
{
    if (!target.empty() && target[0] == '/')
        return NormalizePath(target);
    const size_t slash = source.rfind('/');
    return NormalizePath((slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + target);
}

[[noreturn]] void Fail(const QString &reason)
{
    FailWorkbook(reason);
}

struct TRelationship
{
    std::string Type;
    std::string Target;
};

class TXlsxReader : public TWorkbookReader
{
public:
    explicit TXlsxReader(const QString &fileName);
    ~TXlsxReader() override;
    const QStringList &SheetNames() const override { return FNames; }
    std::unique_ptr<TSheetData> ReadSheet(int index) override;

private:
    struct TSheetEntry
    {
        std::string Path;  // empty when its relationship is missing
    };
    void Open(int fd);
    bool HasPart(const std::string &name) const;
    std::string ReadSmallPart(const std::string &name);
    // Streams part `name` through an expat parser that calls the handlers with `user`.
    void ParsePart(const std::string &name, qint64 maxBytes, void *user, XML_StartElementHandler start,
                   XML_EndElementHandler end, XML_CharacterDataHandler text);
    // The size part `name` says it unpacks to; 0 when it says none.
    qint64 StatedSize(const std::string &name) const;
    std::map<std::string, TRelationship> ReadRelationships(const std::string &source);
    void ReadStyles(const std::string &path);
    void ReadSharedStrings();

    QString FFileName;
    zip_t *FZip = nullptr;
    QStringList FNames;
    std::vector<TSheetEntry> FSheets;
    std::string FSharedStringsPath;
    std::string FStylesPath;
    std::shared_ptr<TStringPool> FShared;
    bool FSharedRead = false;
    std::vector<TNumberKind> FXfKinds;
    bool FDate1904 = false;
    // The free bytes of the bound of work that the parts read so far have
    // left: shared, so that a workbook of many parts just under them is not
    // unpacked for free part after part.
    qint64 FFreeWork = DataConst::SpreadsheetWorkFreeBytes;
};

// ---- expat plumbing ----

struct TParseGuard
{
    XML_Parser Parser = nullptr;
    bool Refused = false;
    QString Failure;  // set by a handler that stops the parse
    void *User = nullptr;
    QString PartName;
    // The part's own handlers, called through OnStart and OnEnd, which keep the depth.
    XML_StartElementHandler Start = nullptr;
    XML_EndElementHandler End = nullptr;
    int Depth = 0;         // elements open, the one being started included
    int64_t Produced = 0;  // bytes of the values kept from the part, as the handlers count them
    // Namespace declarations in scope: prefixed ones, and those of the default namespace.
    struct TBinding
    {
        std::string Prefix;
        TNs Ns;
        int Depth;
    };
    std::vector<TBinding> Bindings;
    std::vector<std::pair<int, TNs>> Defaults;
    TNs OpenNs[DataConst::SpreadsheetMaxXmlDepth + 1] = {};  // of the element open at each depth
    TName Current{TNs::None, ""};                            // the element being started or ended

    TNs NsOfPrefix(std::string_view prefix) const
    {
        for (auto it = Bindings.rbegin(); it != Bindings.rend(); ++it)
            if (it->Prefix == prefix)
                return it->Ns;
        return TNs::Other;  // undeclared, or xml:
    }
    ~TParseGuard()
    {
        if (Parser)
            XML_ParserFree(Parser);
    }
};

void XMLCALL OnDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    auto *g = static_cast<TParseGuard *>(data);
    g->Refused = true;
    XML_StopParser(g->Parser, XML_FALSE);
}

void XMLCALL OnEntityDecl(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *, const XML_Char *,
                          const XML_Char *, const XML_Char *)
{
    auto *g = static_cast<TParseGuard *>(data);
    g->Refused = true;
    XML_StopParser(g->Parser, XML_FALSE);
}

// Handlers get a TParseGuard as their user data; this gives them their own state.
template <class T>
T *State(void *data)
{
    return static_cast<T *>(static_cast<TParseGuard *>(data)->User);
}

void StopWith(void *data, const QString &reason)
{
    auto *g = static_cast<TParseGuard *>(data);
    if (g->Failure.isEmpty())
        g->Failure = reason;
    XML_StopParser(g->Parser, XML_FALSE);
}

// 1 for the root element
int Depth(void *data)
{
    return static_cast<TParseGuard *>(data)->Depth;
}

// What a handler keeps of the part, for the bound of the work unpacking it may take.
void Produced(void *data, int64_t bytes)
{
    static_cast<TParseGuard *>(data)->Produced += bytes;
}

// A tag with its attributes, comment or processing instruction longer than the
// cap is refused, whole as it stands (the check of what the parser holds back
// unparsed stops one that is still coming before it costs time).
bool TokenTooLong(void *data)
{
    auto *g = static_cast<TParseGuard *>(data);
    if (XML_GetCurrentByteCount(g->Parser) <= DataConst::SpreadsheetMaxXmlTokenBytes)
        return false;
    StopWith(data, DataConst::XmlTokenTooLong.arg(g->PartName).arg(DataConst::SpreadsheetMaxXmlTokenBytes));
    return true;
}

void XMLCALL OnComment(void *data, const XML_Char *)
{
    TokenTooLong(data);
}
void XMLCALL OnInstruction(void *data, const XML_Char *, const XML_Char *)
{
    TokenTooLong(data);
}
void XMLCALL OnXmlDecl(void *data, const XML_Char *, const XML_Char *, int)
{
    TokenTooLong(data);
}

// expat keeps state for every open element, so the depth is what bounds its
// memory; workbooks nest a dozen levels at most.
void XMLCALL OnStart(void *data, const XML_Char *name, const XML_Char **atts)
{
    auto *g = static_cast<TParseGuard *>(data);
    if (++g->Depth > DataConst::SpreadsheetMaxXmlDepth)
        return StopWith(data, DataConst::XmlTooDeep.arg(g->PartName).arg(DataConst::SpreadsheetMaxXmlDepth));
    if (TokenTooLong(data))
        return;
    // the element's own declarations come into scope first
    for (int i = 0; atts[i]; i += 2) {
        const char *a = atts[i];
        if (a[0] == 'x' && std::strncmp(a, "xmlns", 5) == 0) {
            if (a[5] == 0)
                g->Defaults.emplace_back(g->Depth, NsOfUri(atts[i + 1]));
            else if (a[5] == ':')
                g->Bindings.push_back({a + 6, NsOfUri(atts[i + 1]), g->Depth});
        }
    }
    const char *colon = std::strchr(name, ':');
    const TNs ns = colon                 ? g->NsOfPrefix(std::string_view(name, size_t(colon - name)))
                   : g->Defaults.empty() ? TNs::None
                                         : g->Defaults.back().second;
    g->OpenNs[g->Depth] = ns;
    g->Current = {ns, colon ? colon + 1 : name};
    if (g->Start)
        g->Start(data, name, atts);
}

void XMLCALL OnEnd(void *data, const XML_Char *name)
{
    auto *g = static_cast<TParseGuard *>(data);
    const int depth = g->Depth--;
    if (depth > DataConst::SpreadsheetMaxXmlDepth)
        return;
    if (!TokenTooLong(data) && g->End) {
        const char *colon = std::strchr(name, ':');
        g->Current = {g->OpenNs[depth], colon ? colon + 1 : name};
        g->End(data, name);
    }
    // the element's declarations go out of scope
    while (!g->Bindings.empty() && g->Bindings.back().Depth >= depth)
        g->Bindings.pop_back();
    while (!g->Defaults.empty() && g->Defaults.back().first >= depth)
        g->Defaults.pop_back();
}

// The element being started or ended, for the part's handlers.
TName Element(void *data)
{
    return static_cast<TParseGuard *>(data)->Current;
}

bool IsMain(void *data, const char *local)
{
    const TName n = Element(data);
    return InMainNs(n.Ns) && std::strcmp(n.Local, local) == 0;
}

// A relationship id: attribute "id" in the relationships namespace.
const char *RelationshipId(void *data, const char **atts)
{
    const auto *g = static_cast<TParseGuard *>(data);
    for (int i = 0; atts[i]; i += 2) {
        const char *colon = std::strchr(atts[i], ':');
        if (colon && std::strcmp(colon + 1, "id") == 0
            && g->NsOfPrefix(std::string_view(atts[i], size_t(colon - atts[i]))) == TNs::Relationships)
            return atts[i + 1];
    }
    return nullptr;
}

TXlsxReader::TXlsxReader(const QString &fileName) : FFileName(fileName)
{
    QString reason;
    const int fd = FileOpen::OpenRegularFile(fileName, reason);
    if (fd < 0)
        throw ESorvantaError(DataConst::CannotOpenFile.arg(FFileName, reason));
    try {
        Open(fd);
    } catch (const EWorkbookFailure &f) {
        if (FZip)
            zip_discard(FZip);
        FZip = nullptr;
        throw ESorvantaError(DataConst::CannotOpenWorkbook.arg(FFileName, f.Reason));
    }
}

TXlsxReader::~TXlsxReader()
{
    if (FZip)
        zip_discard(FZip);
}

bool TXlsxReader::HasPart(const std::string &name) const
{
    return zip_name_locate(FZip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS) >= 0;
}

void TXlsxReader::ParsePart(const std::string &name, qint64 maxBytes, void *user, XML_StartElementHandler start,
                            XML_EndElementHandler end, XML_CharacterDataHandler text)
{
    const QString partName = U(name.c_str());
    const zip_int64_t index = zip_name_locate(FZip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        Fail(DataConst::WorkbookDamaged.arg(DataConst::PartMissing.arg(partName)));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FZip, zip_uint64_t(index), 0, &st) != 0)
        Fail(DataConst::WorkbookDamaged.arg(U(zip_strerror(FZip))));
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(maxBytes))
        Fail(DataConst::WorkbookTooLarge.arg(DataConst::PartLargerThan.arg(partName).arg(st.size).arg(maxBytes)));
    const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;

    zip_file_t *file = zip_fopen_index(FZip, zip_uint64_t(index), 0);
    if (!file)
        Fail(DataConst::WorkbookDamaged.arg(DataConst::PartUnreadable.arg(partName, U(zip_strerror(FZip)))));
    struct TCloser
    {
        zip_file_t *F;
        ~TCloser() { zip_fclose(F); }
    } closer{file};

    TParseGuard guard;
    guard.User = user;
    guard.PartName = partName;
    guard.Start = start;
    guard.End = end;
    guard.Parser = XML_ParserCreate("UTF-8");
    if (!guard.Parser)
        Fail(DataConst::OutOfMemory);
    XML_SetUserData(guard.Parser, &guard);
    XML_SetStartDoctypeDeclHandler(guard.Parser, OnDoctype);
    XML_SetEntityDeclHandler(guard.Parser, OnEntityDecl);
    XML_SetElementHandler(guard.Parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(guard.Parser, text);
    XML_SetCommentHandler(guard.Parser, OnComment);
    XML_SetProcessingInstructionHandler(guard.Parser, OnInstruction);
    XML_SetXmlDeclHandler(guard.Parser, OnXmlDecl);

    constexpr int chunk = 1 << 18;
    qint64 total = 0;
    qint64 unparsedFrom = 0;  // where the bytes expat holds back unparsed begin
    for (;;) {
        void *buf = XML_GetBuffer(guard.Parser, chunk);
        if (!buf)
            Fail(DataConst::OutOfMemory);
        const zip_int64_t n = zip_fread(file, buf, chunk);
        if (n < 0)
            Fail(DataConst::WorkbookDamaged.arg(DataConst::PartUnreadable.arg(partName, U(zip_file_strerror(file)))));
        total += n;
        if (total > maxBytes)
            Fail(DataConst::WorkbookTooLarge.arg(DataConst::PartPastSize.arg(partName).arg(maxBytes)));
        // The bound of work against zip bombs: what a part unpacks to is parsed, so it may
        // take time only in proportion to the file's size or to the values it yields. Past
        // what the workbook's parts have left of one free start, it may unpack to 200 times
        // its packed size, plus 8 bytes for each byte of values read from it so far (a kept
        // text's bytes, 12 for each cell or string).
        const qint64 earned = qint64(DataConst::SpreadsheetMaxCompressionRatio) * packed
                              + qint64(DataConst::SpreadsheetWorkPerValueByte) * guard.Produced;
        if (total > FFreeWork + earned)
            Fail(DataConst::WorkbookTooLarge.arg(DataConst::PartPastWork.arg(partName)
                                                     .arg(DataConst::SpreadsheetMaxCompressionRatio)
                                                     .arg(DataConst::SpreadsheetWorkPerValueByte)));
        const bool last = n == 0;
        if (XML_ParseBuffer(guard.Parser, int(n), last) != XML_STATUS_OK) {
            if (guard.Refused)
                Fail(DataConst::XmlDoctypeRefused.arg(partName));
            if (!guard.Failure.isEmpty())
                Fail(guard.Failure);
            Fail(DataConst::WorkbookDamaged.arg(
                DataConst::PartNotXml.arg(partName, U(XML_ErrorString(XML_GetErrorCode(guard.Parser))))
                    .arg(XML_GetCurrentLineNumber(guard.Parser))));
        }
        if (last) {
            // What the part took beyond its own bound is taken from the free bytes.
            const qint64 own = qint64(DataConst::SpreadsheetMaxCompressionRatio) * packed
                               + qint64(DataConst::SpreadsheetWorkPerValueByte) * guard.Produced;
            FFreeWork -= std::clamp<qint64>(total - own, 0, FFreeWork);
            break;
        }
        // What expat holds back unparsed starts with a token it has not seen the end of: a tag with
        // its attributes, a comment, a processing instruction. Older releases scan it again with
        // every chunk, so a long one would cost time by the square of its length; newer ones wait
        // until the bytes held back have doubled since their last try, and so may hold back
        // complete tokens after it too. Either way, bytes held back beyond twice the cap mean a
        // token longer than the cap, and less never means one: the verdict on a token that ends
        // stays with the handlers, which see its exact length. The check only stops one that is
        // still coming before it costs time, the same on every release.
        // While expat waits, it does not say where it stopped (-1 once it has moved its buffer);
        // the place stays where its last try left it.
        const XML_Index at = XML_GetCurrentByteIndex(guard.Parser);
        if (at >= 0)
            unparsedFrom = at;
        if (total - unparsedFrom >= 2 * DataConst::SpreadsheetMaxXmlTokenBytes)
            Fail(DataConst::XmlTokenTooLong.arg(partName).arg(DataConst::SpreadsheetMaxXmlTokenBytes));
    }
}

qint64 TXlsxReader::StatedSize(const std::string &name) const
{
    const zip_int64_t index = zip_name_locate(FZip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(FZip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(DataConst::SpreadsheetMaxPartBytes)));
}

std::string TXlsxReader::ReadSmallPart(const std::string &name)
{
    const zip_int64_t index = zip_name_locate(FZip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return {};
    zip_file_t *file = zip_fopen_index(FZip, zip_uint64_t(index), 0);
    if (!file)
        return {};
    std::string out(256, '\0');
    const zip_int64_t n = zip_fread(file, out.data(), out.size());
    zip_fclose(file);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

// ---- relationships, workbook, styles ----

struct TRelsState
{
    std::string Source;
    std::map<std::string, TRelationship> *Rels;
};

void XMLCALL RelsStart(void *data, const XML_Char *, const XML_Char **atts)
{
    const TName n = Element(data);
    if (!InPackageRelationshipsNs(n.Ns) || std::strcmp(n.Local, "Relationship") != 0)
        return;
    auto *s = State<TRelsState>(data);
    const char *id = Attr(atts, "Id");
    const char *target = Attr(atts, "Target");
    const char *type = Attr(atts, "Type");
    const char *mode = Attr(atts, "TargetMode");
    if (!id || !target || (mode && std::strcmp(mode, "External") == 0))
        return;
    (*s->Rels)[id] = TRelationship{type ? type : "", ResolveTarget(s->Source, target)};
}

std::map<std::string, TRelationship> TXlsxReader::ReadRelationships(const std::string &source)
{
    std::map<std::string, TRelationship> rels;
    const size_t slash = source.rfind('/');
    const std::string relsPath = slash == std::string::npos
                                     ? "_rels/" + source + ".rels"
                                     : source.substr(0, slash) + "/_rels/" + source.substr(slash + 1) + ".rels";
    if (!HasPart(relsPath))
        return rels;
    TRelsState state{source, &rels};
    ParsePart(relsPath, DataConst::SpreadsheetMaxSmallPartBytes, &state, RelsStart, nullptr, nullptr);
    return rels;
}

bool EndsWith(const std::string &s, const char *tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

struct TWorkbookState
{
    QStringList Names;
    std::vector<std::string> Ids;
    bool Date1904 = false;
    int Depth = 0;
};

void XMLCALL WorkbookStart(void *data, const XML_Char *, const XML_Char **atts)
{
    auto *s = State<TWorkbookState>(data);
    // The main part of a document of another kind (a word-processing or presentation file renamed)
    if (Depth(data) == 1 && !IsMain(data, "workbook")) {
        const TName n = Element(data);
        if (n.Ns == TNs::PreRelease && std::strcmp(n.Local, "workbook") == 0)
            return StopWith(data, DataConst::XlsxPreRelease);
        return StopWith(data, DataConst::ZipNotAWorkbook);
    }
    if (IsMain(data, "sheet")) {
        if (s->Names.size() >= DataConst::SpreadsheetMaxSheets)
            return StopWith(data, DataConst::WorkbookTooManySheets);
        const char *id = RelationshipId(data, atts);
        s->Names.append(U(Attr(atts, "name")));
        s->Ids.push_back(id ? id : "");
    } else if (IsMain(data, "workbookPr")) {
        // only the main namespace's: Excel 2013 and later also write an
        // x15:workbookPr inside extLst, without date1904
        const char *v = Attr(atts, "date1904");
        s->Date1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
    }
}

struct TStylesState
{
    // The kind of each custom format, worked out once when its code is read: thousands
    // of cell formats may share one long code.
    std::map<int, TNumberKind> Kinds;
    std::vector<int> XfFormats;
    bool InCellXfs = false;
};

void XMLCALL StylesStart(void *data, const XML_Char *, const XML_Char **atts)
{
    auto *s = State<TStylesState>(data);
    const TName n = Element(data);
    if (!InMainNs(n.Ns))
        return;
    const char *local = n.Local;
    if (std::strcmp(local, "numFmt") == 0) {
        const char *id = Attr(atts, "numFmtId");
        if (id) {
            const int numFmtId = std::atoi(id);
            s->Kinds[numFmtId] = NumberKindOfFormat(numFmtId, U(Attr(atts, "formatCode")));
        }
    } else if (std::strcmp(local, "cellXfs") == 0) {
        s->InCellXfs = true;
    } else if (std::strcmp(local, "xf") == 0 && s->InCellXfs) {
        const char *id = Attr(atts, "numFmtId");
        s->XfFormats.push_back(id ? std::atoi(id) : 0);
    }
}

void XMLCALL StylesEnd(void *data, const XML_Char *)
{
    if (IsMain(data, "cellXfs"))
        State<TStylesState>(data)->InCellXfs = false;
}

void TXlsxReader::ReadStyles(const std::string &path)
{
    if (path.empty() || !HasPart(path))
        return;
    TStylesState state;
    ParsePart(path, DataConst::SpreadsheetMaxSmallPartBytes, &state, StylesStart, StylesEnd, nullptr);
    FXfKinds.reserve(state.XfFormats.size());
    for (int id : state.XfFormats) {
        auto it = state.Kinds.find(id);
        FXfKinds.push_back(it == state.Kinds.end() ? NumberKindOfFormat(id, QString()) : it->second);
    }
}

// Takes over `fd`, the open file.
void TXlsxReader::Open(int fd)
{
    struct stat info;
    const qint64 fileBytes = ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
    int error = 0;
    FZip = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!FZip) {
        ::close(fd);
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString reason = U(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        Fail(DataConst::WorkbookDamaged.arg(DataConst::ZipUnreadable.arg(reason)));
    }
    const zip_int64_t entries = zip_get_num_entries(FZip, 0);
    if (entries > DataConst::SpreadsheetMaxZipEntries)
        Fail(DataConst::WorkbookTooLarge.arg(
            DataConst::TooManyParts.arg(entries).arg(DataConst::SpreadsheetMaxZipEntries)));
    // Each part's packed bytes lie in the file once: parts whose packed sizes
    // come to more than the file share their bytes, and each would be given
    // the work its packed size allows, over the same bytes. Refused before
    // any part is unpacked.
    qint64 packed = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(FZip, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE))
            packed += qint64(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(1) << 62));
        if (fileBytes >= 0 && packed > fileBytes)
            Fail(DataConst::WorkbookDamaged.arg(DataConst::PartsOverlap.arg(packed).arg(fileBytes)));
    }

    if (HasPart("mimetype")) {
        const std::string mime = ReadSmallPart("mimetype");
        if (mime.rfind("application/vnd.oasis.opendocument", 0) == 0)
            Fail(DataConst::OpenDocumentNotSupported);
    }

    std::string workbookPath;
    for (const auto &[id, rel] : ReadRelationships(""))
        if (EndsWith(rel.Type, "/officeDocument"))
            workbookPath = rel.Target;
    if (workbookPath.empty() && HasPart("xl/workbook.xml"))
        workbookPath = "xl/workbook.xml";
    // A binary workbook's main part is xl/workbook.bin, records rather than XML.
    if (EndsWith(workbookPath, ".bin") || (workbookPath.empty() && HasPart("xl/workbook.bin")))
        Fail(DataConst::BinaryWorkbookNotSupported);
    if (workbookPath.empty() || !HasPart(workbookPath))
        Fail(DataConst::ZipNotAWorkbook);

    TWorkbookState wb;
    ParsePart(workbookPath, DataConst::SpreadsheetMaxSmallPartBytes, &wb, WorkbookStart, nullptr, nullptr);
    FDate1904 = wb.Date1904;

    const auto rels = ReadRelationships(workbookPath);
    for (const auto &[id, rel] : rels) {
        if (EndsWith(rel.Type, "/sharedStrings"))
            FSharedStringsPath = rel.Target;
        else if (EndsWith(rel.Type, "/styles"))
            FStylesPath = rel.Target;
    }
    for (int i = 0; i < wb.Names.size(); ++i) {
        // a sheet that names no part of its own has nothing to read
        if (wb.Ids[size_t(i)].empty())
            continue;
        auto it = rels.find(wb.Ids[size_t(i)]);
        // chart sheets and dialog sheets are not worksheets
        if (it != rels.end() && !EndsWith(it->second.Type, "/worksheet") && !it->second.Type.empty())
            continue;
        FNames.append(wb.Names[i]);
        FSheets.push_back({it == rels.end() ? std::string() : it->second.Target});
    }
    ReadStyles(FStylesPath);
}

// ---- shared strings ----

struct TSharedState
{
    TStringPool *Pool = nullptr;
    std::string Text;
    std::string Raw;
    int PhoneticDepth = 0;
    bool InText = false;
};

void XMLCALL SharedStart(void *data, const XML_Char *, const XML_Char **)
{
    auto *s = State<TSharedState>(data);
    const TName n = Element(data);
    if (!InMainNs(n.Ns))
        return;
    const char *local = n.Local;
    if (local[0] == 't' && local[1] == 0) {
        s->InText = s->PhoneticDepth == 0;
        s->Raw.clear();
    } else if (std::strcmp(local, "si") == 0) {
        s->Text.clear();
    } else if (std::strcmp(local, "rPh") == 0) {
        ++s->PhoneticDepth;
    }
}

void XMLCALL SharedEnd(void *data, const XML_Char *)
{
    auto *s = State<TSharedState>(data);
    const TName n = Element(data);
    if (!InMainNs(n.Ns))
        return;
    const char *local = n.Local;
    if (local[0] == 't' && local[1] == 0) {
        if (s->InText)
            AppendDecoded(s->Text, s->Raw);
        s->InText = false;
    } else if (std::strcmp(local, "si") == 0) {
        if (s->Pool->Count() >= uint32_t(DataConst::SpreadsheetMaxSharedStrings))
            return StopWith(data, DataConst::WorkbookTooLarge.arg(
                                      DataConst::TooManySharedStrings.arg(DataConst::SpreadsheetMaxSharedStrings)));
        if (Utf16Length(s->Text) > DataConst::SpreadsheetMaxCellChars)
            return StopWith(
                data,
                DataConst::WorkbookTooLarge.arg(
                    DataConst::SharedStringTooLong.arg(s->Pool->Count()).arg(DataConst::SpreadsheetMaxCellChars)));
        s->Pool->Add(s->Text);
        Produced(data, int64_t(s->Text.size()));
    } else if (std::strcmp(local, "rPh") == 0) {
        --s->PhoneticDepth;
    }
}

void XMLCALL SharedText(void *data, const XML_Char *text, int len)
{
    auto *s = State<TSharedState>(data);
    if (!s->InText)
        return;
    if (s->Text.size() + s->Raw.size() + size_t(len) > size_t(DataConst::SpreadsheetMaxCellTextBytes))
        return StopWith(
            data, DataConst::WorkbookTooLarge.arg(
                      DataConst::SharedStringTooLong.arg(s->Pool->Count()).arg(DataConst::SpreadsheetMaxCellChars)));
    s->Raw.append(text, size_t(len));
}

void TXlsxReader::ReadSharedStrings()
{
    if (FSharedRead)
        return;
    FShared = std::make_shared<TStringPool>();
    if (!FSharedStringsPath.empty() && HasPart(FSharedStringsPath)) {
        TSharedState state;
        state.Pool = FShared.get();
        ParsePart(FSharedStringsPath, DataConst::SpreadsheetMaxPartBytes, &state, SharedStart, SharedEnd, SharedText);
    }
    FShared->Shrink();
    FSharedRead = true;
}

// ---- sheets ----

enum class TCellType : uint8_t { Number, Shared, Inline, Text, Boolean, Error, Date };

struct TSheetState
{
    TSheetData *Sheet = nullptr;
    const std::vector<TNumberKind> *XfKinds = nullptr;
    uint32_t SharedCount = 0;
    bool Date1904 = false;
    int Row = 0;
    int NextColumn = 1;
    int CellRow = 0;
    int CellColumn = 0;
    TCellType Type = TCellType::Number;
    TNumberKind Kind = TNumberKind::General;
    bool InValue = false;   // <v>
    bool InInline = false;  // <is>
    bool InText = false;    // <t> inside <is>
    int PhoneticDepth = 0;
    std::string Value;
    std::string Text;
    std::string Scratch;
};

enum class TCellRef { Ok, Malformed, Outside };

// "AB12" to column 28, row 12 ("AB" alone, or "AB0": row 0, the row of the <row> element). Letters then digits, or it
// is no cell reference; one that is, but names a place past the last row or column, lies outside.
TCellRef ParseCellRef(const char *ref, int &row, int &column)
{
    const char *p = ref;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
        ++p;
    const char *digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (digits == ref || *p != 0)
        return TCellRef::Malformed;
    int64_t c = 0, r = 0;
    for (const char *q = ref; q < digits; ++q) {
        c = c * 26 + ((*q | 0x20) - 'a' + 1);
        if (c > DataConst::SpreadsheetMaxColumns)
            return TCellRef::Outside;
    }
    for (const char *q = digits; q < p; ++q) {
        r = r * 10 + (*q - '0');
        if (r > DataConst::SpreadsheetMaxRows)
            return TCellRef::Outside;
    }
    column = int(c);
    row = int(r);
    return TCellRef::Ok;
}

void XMLCALL SheetStart(void *data, const XML_Char *, const XML_Char **atts)
{
    auto *s = State<TSheetState>(data);
    const TName n = Element(data);
    if (!InMainNs(n.Ns))
        return;
    const char *local = n.Local;
    switch (local[0]) {
    case 'c':
        if (local[1] != 0)
            return;
        {
            const char *ref = nullptr, *type = nullptr, *style = nullptr;
            for (int i = 0; atts[i]; i += 2) {
                const char *a = atts[i];
                if (a[0] == 'r' && a[1] == 0)
                    ref = atts[i + 1];
                else if (a[0] == 't' && a[1] == 0)
                    type = atts[i + 1];
                else if (a[0] == 's' && a[1] == 0)
                    style = atts[i + 1];
            }
            int row = s->Row, column = s->NextColumn;
            if (ref) {
                int r = 0;
                switch (ParseCellRef(ref, r, column)) {
                case TCellRef::Ok:
                    break;
                case TCellRef::Malformed:
                    return StopWith(data, DataConst::WorkbookDamaged.arg(DataConst::CellRefMalformed.arg(U(ref))));
                case TCellRef::Outside:
                    return StopWith(data, DataConst::WorkbookTooLarge.arg(DataConst::CellRefOutside.arg(U(ref))
                                                                              .arg(DataConst::SpreadsheetMaxRows)
                                                                              .arg(DataConst::SpreadsheetMaxColumns)));
                }
                if (r > 0)
                    row = r;
            }
            if (row <= 0)
                row = 1;
            if (column > DataConst::SpreadsheetMaxColumns)
                return StopWith(data, DataConst::WorkbookTooLarge.arg(
                                          DataConst::RowTooManyColumns.arg(row).arg(DataConst::SpreadsheetMaxColumns)));
            s->CellRow = row;
            s->CellColumn = column;
            s->NextColumn = column + 1;
            s->Value.clear();
            s->Text.clear();
            s->Scratch.clear();
            s->Type = TCellType::Number;
            if (type) {
                switch (type[0]) {
                case 's':
                    s->Type = type[1] == 0 ? TCellType::Shared : TCellType::Text;
                    break;  // s, str
                case 'i':
                    s->Type = TCellType::Inline;
                    break;
                case 'b':
                    s->Type = TCellType::Boolean;
                    break;
                case 'e':
                    s->Type = TCellType::Error;
                    break;
                case 'd':
                    s->Type = TCellType::Date;
                    break;
                default:
                    break;
                }
            }
            s->Kind = TNumberKind::General;
            if (style) {
                const unsigned long xf = std::strtoul(style, nullptr, 10);
                if (xf < s->XfKinds->size())
                    s->Kind = (*s->XfKinds)[xf];
            }
        }
        return;
    case 'v':
        if (local[1] == 0)
            s->InValue = true;
        return;
    case 't':
        if (local[1] == 0 && s->InInline && s->PhoneticDepth == 0) {
            s->InText = true;
            s->Scratch.clear();
        }
        return;
    case 'i':
        if (local[1] == 's' && local[2] == 0)
            s->InInline = true;
        return;
    case 'r':
        if (std::strcmp(local, "row") == 0) {
            const char *r = nullptr;
            for (int i = 0; atts[i]; i += 2)
                if (atts[i][0] == 'r' && atts[i][1] == 0)
                    r = atts[i + 1];
            long row = s->Row + 1;
            if (r) {
                char *end = nullptr;
                row = std::strtol(r, &end, 10);
                if (end == r || *end != 0)
                    return StopWith(data, DataConst::WorkbookDamaged.arg(DataConst::RowNumberMalformed.arg(U(r))));
                if (row < 1 || row > DataConst::SpreadsheetMaxRows)
                    return StopWith(data, DataConst::WorkbookTooLarge.arg(DataConst::RowNumberOutside.arg(U(r)).arg(
                                              DataConst::SpreadsheetMaxRows)));
            } else if (row > DataConst::SpreadsheetMaxRows) {
                return StopWith(
                    data, DataConst::WorkbookTooLarge.arg(DataConst::TooManyRows.arg(DataConst::SpreadsheetMaxRows)));
            }
            s->Row = int(row);
            s->NextColumn = 1;
        } else if (std::strcmp(local, "rPh") == 0) {
            ++s->PhoneticDepth;
        }
        return;
    default:
        return;
    }
}

// A text cell: kept when it holds no more characters than a cell can.
bool AddCellText(void *data, TSheetState *s, std::string_view text)
{
    if (Utf16Length(text) > DataConst::SpreadsheetMaxCellChars) {
        StopWith(
            data,
            DataConst::WorkbookTooLarge.arg(
                DataConst::CellTextTooLong.arg(s->CellRow).arg(s->CellColumn).arg(DataConst::SpreadsheetMaxCellChars)));
        return true;
    }
    return s->Sheet->AddText(s->CellRow, s->CellColumn, text);
}

void FinishCell(void *data, TSheetState *s)
{
    bool ok = true;
    const int row = s->CellRow, column = s->CellColumn;
    // A cell kept counts the bytes of its value as stored (a text, a number, a shared
    // string's index) as read: an empty cell, however formatted, yields nothing, and a
    // tiny number or an index little, so that neither buys unpacking beyond the ratio.
    struct TCountKept
    {
        void *Data;
        const TSheetData &Sheet;
        const TSheetState &State;
        const int64_t Before = Sheet.CellCount();
        ~TCountKept()
        {
            if (Sheet.CellCount() > Before)
                Produced(Data, int64_t(State.Value.size() + State.Text.size()));
        }
    } countKept{data, *s->Sheet, *s};
    switch (s->Type) {
    case TCellType::Shared: {
        if (s->Value.empty())
            return;
        unsigned long index = 0;
        auto r = std::from_chars(s->Value.data(), s->Value.data() + s->Value.size(), index);
        if (r.ec != std::errc() || index >= s->SharedCount)
            return StopWith(data, DataConst::WorkbookDamaged.arg(
                                      DataConst::SharedStringMissing.arg(row).arg(column).arg(U(s->Value.c_str()))));
        ok = s->Sheet->AddShared(row, column, uint32_t(index));
        break;
    }
    case TCellType::Inline:
        ok = AddCellText(data, s, s->Text);
        break;
    case TCellType::Text:
    case TCellType::Error:  // the error's text, as the spreadsheet shows it
        s->Scratch.clear();
        AppendDecoded(s->Scratch, s->Value);
        ok = AddCellText(data, s, s->Scratch);
        break;
    case TCellType::Boolean:
        if (!s->Value.empty())
            ok = s->Sheet->AddText(row, column, BooleanText(!(s->Value == "0" || s->Value == "false")));
        break;
    case TCellType::Date: {
        // An ISO 8601 date and time as a date cell's number would show it: the date
        // alone at midnight, else date and time apart.
        std::string v = s->Value;
        if (!v.empty() && v.back() == 'Z')
            v.pop_back();
        if (v.size() > 10 && v[10] == 'T')
            v = v.substr(11) == "00:00:00" ? v.substr(0, 10) : v.substr(0, 10) + ' ' + v.substr(11);
        ok = AddCellText(data, s, v);
        break;
    }
    case TCellType::Number: {
        if (s->Value.empty())
            return;
        const char *b = s->Value.data();
        const char *e = b + s->Value.size();
        while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r'))
            ++b;
        if (b < e && *b == '+')
            ++b;
        double v = 0;
        auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc())
            ok = AddCellText(data, s, s->Value);  // keep what is there rather than lose it
        else
            ok = s->Sheet->AddNumber(row, column, v, s->Kind);
        break;
    }
    }
    if (!ok)
        StopWith(data, DataConst::SheetTooManyCells);
}

void XMLCALL SheetEnd(void *data, const XML_Char *)
{
    auto *s = State<TSheetState>(data);
    const TName n = Element(data);
    if (!InMainNs(n.Ns))
        return;
    const char *local = n.Local;
    switch (local[0]) {
    case 'c':
        if (local[1] == 0)
            FinishCell(data, s);
        return;
    case 'v':
        if (local[1] == 0)
            s->InValue = false;
        return;
    case 't':
        if (local[1] == 0 && s->InText) {
            AppendDecoded(s->Text, s->Scratch);
            s->InText = false;
        }
        return;
    case 'i':
        if (local[1] == 's' && local[2] == 0)
            s->InInline = false;
        return;
    case 'r':
        if (std::strcmp(local, "rPh") == 0)
            --s->PhoneticDepth;
        return;
    default:
        return;
    }
}

void XMLCALL SheetText(void *data, const XML_Char *text, int len)
{
    auto *s = State<TSheetState>(data);
    if (!s->InValue && !s->InText)
        return;
    // The text of one cell, stored escapes and all, against what a cell can hold
    if (s->Value.size() + s->Text.size() + s->Scratch.size() + size_t(len)
        > size_t(DataConst::SpreadsheetMaxCellTextBytes))
        return StopWith(
            data,
            DataConst::WorkbookTooLarge.arg(
                DataConst::CellTextTooLong.arg(s->CellRow).arg(s->CellColumn).arg(DataConst::SpreadsheetMaxCellChars)));
    if (s->InValue)
        s->Value.append(text, size_t(len));
    else
        s->Scratch.append(text, size_t(len));
}

std::unique_ptr<TSheetData> TXlsxReader::ReadSheet(int index)
{
    const QString sheetName = index >= 0 && index < FNames.size() ? FNames[index] : QString::number(index + 1);
    try {
        if (index < 0 || index >= int(FSheets.size()))
            Fail(DataConst::ServerIndexOutOfRange.arg(index + 1).arg(FSheets.size()));
        if (!FZip)
            Fail(DataConst::ServerNoWorkbook);
        if (FSheets[size_t(index)].Path.empty())
            Fail(DataConst::WorkbookDamaged.arg(DataConst::SheetPartUnnamed));
        ReadSharedStrings();
        auto sheet = std::make_unique<TSheetData>(FShared);
        sheet->SetDate1904(FDate1904);
        // The shortest cell with a value, <c><v>1</v></c>, takes 15 bytes of the part.
        sheet->Reserve(StatedSize(FSheets[size_t(index)].Path) / 15);
        TSheetState state;
        state.Sheet = sheet.get();
        state.XfKinds = &FXfKinds;
        state.SharedCount = FShared->Count();
        state.Date1904 = FDate1904;
        ParsePart(FSheets[size_t(index)].Path, DataConst::SpreadsheetMaxPartBytes, &state, SheetStart, SheetEnd,
                  SheetText);
        sheet->Finish();
        return sheet;
    } catch (const EWorkbookFailure &f) {
        throw ESorvantaError(DataConst::CannotReadSheet.arg(FFileName, sheetName, f.Reason));
    }
}

}  // namespace

std::unique_ptr<TWorkbookReader> OpenXlsxWorkbook(const QString &fileName)
{
    return std::make_unique<TXlsxReader>(fileName);
}
