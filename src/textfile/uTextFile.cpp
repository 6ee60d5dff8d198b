#include "textfile/uTextFile.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace TextFile {

namespace {

enum class TEncoding { System, Utf16Le, Utf16Be, Utf8 };

struct TMark
{
    QByteArrayView bytes;
    TEncoding encoding;
};

// Checked in this order: FF FE wins over the UTF-32 little-endian mark FF FE 00 00.
const TMark Marks[] = {
    {QByteArrayView("\xFF\xFE", 2), TEncoding::Utf16Le},
    {QByteArrayView("\xFE\xFF", 2), TEncoding::Utf16Be},
    {QByteArrayView("\xEF\xBB\xBF", 3), TEncoding::Utf8},
};

QString Utf16Text(QByteArrayView body, TEncoding encoding)
{
    const qsizetype units = body.size() / 2;  // a last odd byte is ignored
    QString text(units, Qt::Uninitialized);
    // Code units are taken as they are: lone surrogates stay in the text.
    if (encoding == TEncoding::Utf16Le)
        qFromLittleEndian<char16_t>(body.data(), units, text.data());
    else
        qFromBigEndian<char16_t>(body.data(), units, text.data());
    return text;
}

// The system's text for a failure, without the blanks and periods some systems put at its end.
QString Reason(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u'.' || text[end - 1].isSpace()))
        --end;
    return text.left(end);
}

// Qt words some failures itself; the system's own text reads the same as the other failures.
QString OpenFailureReason(const QFileDevice &file, const QString &fileName, bool forWriting)
{
    const QFileInfo info(fileName);
    if (info.isDir())
        return Reason(qt_error_string(EISDIR));
    if (forWriting && info.exists() && !info.isWritable())
        return Reason(qt_error_string(EACCES));
    return Reason(file.errorString());
}

[[noreturn]] void ThrowCannotOpen(const QString &fileName, const QString &reason)
{
    throw ESorvantaError(DataConst::CannotOpenFile.arg(FullPath(fileName), reason));
}

} // namespace

QString FullPath(const QString &fileName)
{
    if (fileName.isEmpty())
        return fileName;
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

qsizetype FirstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (n - i >= 8) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const uchar lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Length of the sequence and the range of its second byte (RFC 3629, table 3-7 of Unicode).
        qsizetype length;
        uchar low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            return i;  // continuation byte without a lead, C0, C1, F5..FF
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high)
            return i;
        for (qsizetype k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        }
        i += length;
    }
    return -1;
}

QString DecodeText(QByteArrayView bytes, const QString &fileName)
{
    TEncoding encoding = TEncoding::System;
    qsizetype markSize = 0;
    for (const TMark &mark : Marks) {
        if (bytes.startsWith(mark.bytes)) {
            encoding = mark.encoding;
            markSize = mark.bytes.size();
            break;
        }
    }
    const QByteArrayView body = bytes.sliced(markSize);
    switch (encoding) {
    case TEncoding::Utf16Le:
    case TEncoding::Utf16Be:
        return Utf16Text(body, encoding);
    case TEncoding::Utf8: {
        const qsizetype bad = FirstInvalidUtf8(body);
        if (bad >= 0) {
            throw ESorvantaError(DataConst::CannotReadUtf8.arg(
                fileName, QString::number(markSize + bad)));
        }
        // A second mark right after the first is a character of the text, not dropped.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(body);
    }
    case TEncoding::System:
        break;
    }
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    return decoder.decode(body);
}

QStringList SplitLines(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const qsizetype end = nul >= 0 ? nul : text.size();
    const char16_t *s = text.utf16();
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = s[i];
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        lines.append(text.sliced(start, i - start).toString());
        if (c == u'\r' && i + 1 < end && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < end)
        lines.append(text.sliced(start, end - start).toString());
    return lines;
}

QStringList DecodeLines(const QByteArray &bytes, const QString &fileName)
{
    return SplitLines(DecodeText(bytes, fileName));
}

QStringList LoadLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        ThrowCannotOpen(fileName, OpenFailureReason(file, fileName, false));

    const qint64 cap = DataConst::TextFileMaxBytes;
    const QString tooLarge = DataConst::TextFileTooLarge.arg(cap / (1024 * 1024));
    const qint64 size = file.size();
    if (size > cap)
        ThrowCannotOpen(fileName, tooLarge);

    // One read for a regular file; devices and pipes, whose size is not known, grow the buffer
    // up to the cap.
    QByteArray bytes(qMax<qint64>(size, 0) + 1, Qt::Uninitialized);
    qint64 used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > cap)
                ThrowCannotOpen(fileName, tooLarge);
            bytes.resize(qMin(qMax<qint64>(used * 2, 64 * 1024), cap + 1));
        }
        const qint64 got = file.read(bytes.data() + used, bytes.size() - used);
        if (got < 0)
            ThrowCannotOpen(fileName, Reason(file.errorString()));
        if (got == 0)
            break;
        used += got;
    }
    if (used > cap)
        ThrowCannotOpen(fileName, tooLarge);
    bytes.truncate(used);
    file.close();

    QString text = DecodeText(bytes, FullPath(fileName));
    bytes = QByteArray();  // the bytes are not needed while the lines are cut
    return SplitLines(text);
}

QByteArray EncodeLines(const QStringList &lines)
{
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    qsizetype estimate = 0;
    for (const QString &line : lines)
        estimate += line.size() + 2;
    QByteArray bytes(estimate, Qt::Uninitialized);
    qsizetype used = 0;
    for (const QString &line : lines) {
        const qsizetype need = encoder.requiredSpace(line.size()) + 2;
        if (bytes.size() - used < need)
            bytes.resize(qMax(bytes.size() + bytes.size() / 2, used + need));
        char *end = encoder.appendToBuffer(bytes.data() + used, line);
        used = end - bytes.data();
        bytes[used++] = '\r';
        bytes[used++] = '\n';
    }
    bytes.truncate(used);
    return bytes;
}

void SaveLines(const QString &fileName, const QStringList &lines)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ESorvantaError(DataConst::CannotCreateFile.arg(
            FullPath(fileName), OpenFailureReason(file, fileName, true)));
    }
    // On every failure below the save file is dropped unwritten; an existing file keeps its bytes.
    const QByteArray bytes = EncodeLines(lines);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw ESorvantaError(DataConst::StreamWriteError);
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError) {
            throw ESorvantaError(DataConst::CannotCreateFile.arg(
                FullPath(fileName), Reason(file.errorString())));
        }
        throw ESorvantaError(DataConst::StreamWriteError);
    }
}

} // namespace TextFile
