#pragma once
// Small .xlsx workbooks made at test time (libzip), for the cases whose point
// is a size: one sheet named "Sheet1", its sheet XML and shared strings given
// as the inner XML of <sheetData> and <sst>, deflated at the best level;
// optionally a style sheet whose cell format 1 shows a date.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

#include <vector>

namespace TestWorkbook {

inline const QByteArray MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

inline QByteArray Sheet(const QByteArray &sheetData)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"" + MainNs
           + "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
}

inline QByteArray SharedStrings(const QByteArray &items, int count)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst xmlns=\"" + MainNs + "\" count=\""
           + QByteArray::number(count) + "\" uniqueCount=\"" + QByteArray::number(count) + "\">" + items + "</sst>";
}

// A style sheet of two cell formats: 0 general, 1 the built-in short date (14).
inline QByteArray DateStyles()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet xmlns=\"" + MainNs
           + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs>"
             "</styleSheet>";
}

// Writes the workbook; `sharedXml` or `stylesXml` empty: no such part. False on failure.
inline bool Write(const QString &path, const QByteArray &sheetXml, const QByteArray &sharedXml = QByteArray(),
                  const QByteArray &stylesXml = QByteArray())
{
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    std::vector<std::pair<const char *, QByteArray>> parts{
        {"[Content_Types].xml",
         decl
             + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", decl + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel
                            + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         decl + "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + rel
             + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         decl + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel
             + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             + (sharedXml.isEmpty()
                    ? QByteArray()
                    : "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>")
             + (stylesXml.isEmpty() ? QByteArray()
                                    : "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>")
             + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
    if (!sharedXml.isEmpty())
        parts.push_back({"xl/sharedStrings.xml", sharedXml});
    if (!stylesXml.isEmpty())
        parts.push_back({"xl/styles.xml", stylesXml});
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto &[name, data] : parts) {
        zip_source_t *source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0 || zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0) {
            zip_discard(zip);
            return false;
        }
    }
    // the buffers are read as the archive is written, here
    return zip_close(zip) == 0;
}

}  // namespace TestWorkbook
