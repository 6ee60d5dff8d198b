// What a file is, for every command that takes one: a workbook by its first
// bytes (and which), a CSV file by its name, or a text file; and the opening
// of a workbook with the reader its bytes call for.

#include "spreadsheet/uWorkbookReader.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "common/uFileOpen.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

TWorkbookFormat WorkbookFormatOf(const QByteArray &firstBytes)
{
    if (firstBytes.startsWith("PK\x03\x04") || firstBytes.startsWith("PK\x05\x06"))
        return TWorkbookFormat::Xlsx;
    if (firstBytes.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return TWorkbookFormat::Xls;
    // Excel 2.x to 4.0 files are a bare record stream: a BOF record of their
    // version, then the sheet's records. It names the kind of what follows (a
    // worksheet, a chart, a macro sheet, an Excel 4.0 workbook); Excel 5 and
    // later streams, stored bare by some programs, give their version first.
    if (firstBytes.size() >= 8) {
        const auto *b = reinterpret_cast<const uchar *>(firstBytes.constData());
        const int type = b[0] | (b[1] << 8), length = b[2] | (b[3] << 8);
        const int version = b[4] | (b[5] << 8), kind = b[6] | (b[7] << 8);
        const bool knownKind = kind == 0x0005 || kind == 0x0010 || kind == 0x0020 || kind == 0x0040 || kind == 0x0100;
        if ((type == 0x0009 || type == 0x0209 || type == 0x0409) && length >= 4 && length <= 16 && knownKind)
            return TWorkbookFormat::Xls;
        if (type == 0x0809 && length >= 8 && length <= 20 && (version == 0x0500 || version == 0x0600) && knownKind)
            return TWorkbookFormat::Xls;
        // Some writers of Excel 2.x to 4.0 sheets give the first BOF the later
        // versions' id, with the 6 bytes of an Excel 3.0 or 4.0 BOF and version 0.
        if (type == 0x0809 && length >= 4 && length <= 8 && version == 0 && knownKind)
            return TWorkbookFormat::Xls;
    }
    return TWorkbookFormat::None;
}

TWorkbookFormat WorkbookFileFormat(const QString &fileName)
{
    // Only a regular file is looked into: the bytes read from a pipe would be
    // lost to whoever reads it next, and opening one waits for its writer.
    if (!QFileInfo(fileName).isFile())
        return TWorkbookFormat::None;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return TWorkbookFormat::None;
    return WorkbookFormatOf(file.read(8));
}

std::unique_ptr<TWorkbookReader> OpenWorkbookFile(const QString &fileName)
{
    // A named pipe or a device would block the first read for good: only a regular file is read.
    QString reason;
    const int fd = FileOpen::OpenRegularFile(fileName, reason);
    if (fd < 0)
        throw ESorvantaError(DataConst::CannotOpenFile.arg(fileName, reason));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ESorvantaError(DataConst::CannotOpenFile.arg(fileName, file.errorString()));
    }
    const QByteArray head = file.read(8);
    file.close();
    std::unique_ptr<TWorkbookReader> reader;
    switch (WorkbookFormatOf(head)) {
    case TWorkbookFormat::Xlsx:
        reader = OpenXlsxWorkbook(fileName);
        break;
    case TWorkbookFormat::Xls:
        reader = OpenXlsWorkbook(fileName);
        break;
    case TWorkbookFormat::None:
        throw ESorvantaError(DataConst::CannotOpenWorkbook.arg(fileName, DataConst::NotAWorkbook));
    }
    // a list of no sheets to pick from says nothing of why
    if (reader->SheetNames().isEmpty())
        throw ESorvantaError(DataConst::CannotOpenWorkbook.arg(fileName, DataConst::WorkbookNoSheets));
    return reader;
}

TFileKind FileKindOf(const QString &fileName)
{
    if (WorkbookFileFormat(fileName) != TWorkbookFormat::None)
        return TFileKind::Workbook;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"csv" || suffix == u"tsv")
        return TFileKind::Csv;
    return TFileKind::Text;
}
