#include "textfile/uTextFile.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "common/uFileOpen.h"
#include "common/uUtf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace TextFile {

namespace {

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

[[noreturn]] void ThrowTooLarge(const QString &fileName)
{
    ThrowCannotOpen(fileName, DataConst::TextFileTooLarge.arg(DataConst::TextFileMaxBytes / (1024 * 1024)));
}

}  // namespace

QString FullPath(const QString &fileName)
{
    if (fileName.isEmpty())
        return fileName;
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

// ---------------------------------------------------------------------------
// Decoding in pieces

TTextDecoder::TTextDecoder(QString fileName, TLineBreaks breaks) : FFileName(std::move(fileName)), FBreaks(breaks)
{
    // Qt takes the system encoding to be UTF-8 on Unix; elsewhere it is the
    // locale's, and a two-byte UTF-8 sequence tells the two apart.
    static const bool systemIsUtf8 = [] {
        QStringDecoder system(QStringConverter::System, QStringConverter::Flag::Stateless);
        return QString(system.decode(QByteArrayView("\xC3\xA9", 2))) == QStringView(u"\u00E9");
    }();
    FSystemIsUtf8 = systemIsUtf8;
}

namespace {

// Where UTF-8 bytes can be cut so that both parts decode as the whole would:
// before the last sequence start among the last four bytes, which may be
// incomplete.
qsizetype Utf8CutPoint(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
        if ((uchar(bytes[i]) & 0xC0) != 0x80)
            return uchar(bytes[i]) < 0x80 ? n : i;
    }
    return n;
}

}  // namespace

namespace {

// Copies text to out as it is, up to the first U+0000, which ends the text.
template <class TChar, class TOut>
void CopyText(const TChar *s, qsizetype n, bool &textEnded, TOut &out)
{
    qsizetype end = 0;
    if constexpr (sizeof(TChar) == 1) {
        const void *nul = std::memchr(s, 0, size_t(n));
        end = nul ? static_cast<const TChar *>(nul) - s : n;
    } else {
        while (end < n && s[end] != TChar('\0'))
            ++end;
    }
    if constexpr (sizeof(TChar) == 1)
        out.append(reinterpret_cast<const char *>(s), end);
    else
        out.append(reinterpret_cast<const QChar *>(s), end);
    if (end < n)
        textEnded = true;
}

// Copies text to out with every line break (CR LF, CR, LF) as one LF, up to
// the first U+0000, which ends the text; a piece may end anywhere, the state
// carries what it needs to the next one.
template <class TChar, class TOut>
void CopyLines(const TChar *s, qsizetype n, bool &afterCr, bool &lineOpen, bool &textEnded, TOut &out)
{
    const auto copy = [&](qsizetype from, qsizetype to) {
        if constexpr (sizeof(TChar) == 1)
            out.append(reinterpret_cast<const char *>(s) + from, to - from);
        else
            out.append(reinterpret_cast<const QChar *>(s) + from, to - from);
    };
    qsizetype run = 0;  // start of the characters not yet copied
    for (qsizetype i = 0; i < n; ++i) {
        const TChar c = s[i];
        if (c > TChar('\r'))
            continue;
        if (c == TChar('\0')) {
            // The first U+0000 ends the text; the line before it is kept.
            copy(run, i);
            if (i > run)
                lineOpen = true;
            if (lineOpen)
                out.append(TChar('\n'));
            lineOpen = false;
            textEnded = true;
            return;
        }
        if (c != TChar('\r') && c != TChar('\n'))
            continue;
        copy(run, i);
        run = i + 1;
        // CR LF is one break, also when a piece ends between the two.
        if (c == TChar('\n') && (i > 0 ? s[i - 1] == TChar('\r') : afterCr))
            continue;
        out.append(TChar('\n'));
        lineOpen = false;
    }
    if (n > 0) {
        copy(run, n);
        if (run < n)
            lineOpen = true;
        afterCr = s[n - 1] == TChar('\r');
    }
}

// The text as the decoder gives it: lines with LF breaks, or as written.
template <class TChar, class TOut>
void CopyAs(TLineBreaks breaks, const TChar *s, qsizetype n, bool &afterCr, bool &lineOpen, bool &textEnded, TOut &out)
{
    if (breaks == TLineBreaks::AsWritten)
        CopyText(s, n, textEnded, out);
    else
        CopyLines(s, n, afterCr, lineOpen, textEnded, out);
}

}  // namespace

QString TTextDecoder::Feed(QByteArrayView bytes)
{
    if (Ended() || bytes.isEmpty())
        return {};
    FHeld.append(bytes.data(), bytes.size());
    if (FEncoding == TEncoding::Unknown) {
        // The mark needs the first three bytes.
        if (FHeld.size() < 3)
            return {};
    }
    return Decode(false);
}

QString TTextDecoder::Finish()
{
    if (Ended())
        return {};
    QString text = Decode(true);
    // The last line, when it has no break of its own.
    if (FLineOpen && FBreaks == TLineBreaks::AsLf) {
        if (FUtf8Out)
            FUtf8Out->append('\n');
        else
            text += u'\n';
        FLineOpen = false;
    }
    FFinished = true;
    return text;
}

QString TTextDecoder::Decode(bool last)
{
    if (FEncoding == TEncoding::Unknown) {
        // Checked in this order: FF FE wins over the UTF-32 little-endian mark FF FE 00 00.
        static const struct
        {
            QByteArrayView bytes;
            TEncoding encoding;
        } marks[] = {
            {QByteArrayView("\xFF\xFE", 2), TEncoding::Utf16Le},
            {QByteArrayView("\xFE\xFF", 2), TEncoding::Utf16Be},
            {QByteArrayView("\xEF\xBB\xBF", 3), TEncoding::Utf8},
        };
        FEncoding = TEncoding::System;
        for (const auto &mark : marks) {
            if (QByteArrayView(FHeld).startsWith(mark.bytes)) {
                FEncoding = mark.encoding;
                FHeld.remove(0, mark.bytes.size());
                FOffset = mark.bytes.size();
                break;
            }
        }
    }

    qsizetype cut = FHeld.size();
    QString text;
    switch (FEncoding) {
    case TEncoding::Utf16Le:
    case TEncoding::Utf16Be: {
        // A last odd byte waits for its pair; at the end it is ignored.
        cut = FHeld.size() & ~qsizetype(1);
        // So does the first half of a surrogate pair, so that the pair is not cut.
        if (!last && cut >= 2) {
            const uchar high = uchar(FHeld[cut - (FEncoding == TEncoding::Utf16Le ? 1 : 2)]);
            if ((high & 0xFC) == 0xD8)
                cut -= 2;
        }
        const qsizetype units = cut / 2;
        text.resize(units);
        // Code units are taken as they are: lone surrogates stay in the text.
        if (FEncoding == TEncoding::Utf16Le)
            qFromLittleEndian<char16_t>(FHeld.constData(), units, text.data());
        else
            qFromBigEndian<char16_t>(FHeld.constData(), units, text.data());
        break;
    }
    case TEncoding::Utf8: {
        if (!last)
            cut = Utf8CutPoint(FHeld);
        const QByteArrayView part = QByteArrayView(FHeld).first(cut);
        // The whole file is checked, also past a U+0000 that ended the text.
        const qsizetype bad = Utf8::FirstInvalid(part);
        if (bad >= 0)
            throw ESorvantaError(DataConst::CannotReadUtf8.arg(FFileName, QString::number(FOffset + bad)));
        if (FTextEnded)
            break;
        if (FUtf8Out) {
            CopyAs(FBreaks, part.data(), part.size(), FAfterCr, FLineOpen, FTextEnded, *FUtf8Out);
            FHeld.remove(0, cut);
            FOffset += cut;
            return {};
        }
        // A second mark right after the first is a character of the text, not dropped.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(part);
        break;
    }
    case TEncoding::System:
    case TEncoding::Unknown:
        if (FSystemIsUtf8) {
            if (!last)
                cut = Utf8CutPoint(FHeld);
        } else if (!last) {
            // Other system encodings are decoded whole at the end.
            return {};
        }
        if (FUtf8Out && FSystemIsUtf8 && Utf8::FirstInvalid(QByteArrayView(FHeld).first(cut)) < 0) {
            // Valid UTF-8 goes through as it is.
            CopyAs(FBreaks, FHeld.constData(), cut, FAfterCr, FLineOpen, FTextEnded, *FUtf8Out);
            FHeld.remove(0, cut);
            FOffset += cut;
            return {};
        }
        {
            QStringDecoder decoder(QStringConverter::System,
                                   QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            text = decoder.decode(QByteArrayView(FHeld).first(cut));
        }
        break;
    }
    FHeld.remove(0, cut);
    FOffset += cut;
    return FTextEnded ? QString() : Lines(text);
}

QString TTextDecoder::Lines(QStringView text)
{
    QString out;
    if (FUtf8Out) {
        // Lone surrogates of UTF-16 text cannot be written as UTF-8; they
        // become U+FFFD.
        CopyAs(FBreaks, text.utf16(), text.size(), FAfterCr, FLineOpen, FTextEnded, out);
        FUtf8Out->append(out.toUtf8());
        return {};
    }
    out.reserve(text.size() + 1);
    CopyAs(FBreaks, text.utf16(), text.size(), FAfterCr, FLineOpen, FTextEnded, out);
    return out;
}

QByteArray TTextDecoder::FeedUtf8(QByteArrayView bytes)
{
    QByteArray out;
    FUtf8Out = &out;
    Feed(bytes);
    FUtf8Out = nullptr;
    return out;
}

QByteArray TTextDecoder::FinishUtf8()
{
    QByteArray out;
    FUtf8Out = &out;
    Finish();
    FUtf8Out = nullptr;
    return out;
}

QStringList DecodeLines(const QByteArray &bytes, const QString &fileName)
{
    TTextDecoder decoder(fileName);
    QString text = decoder.Feed(bytes);
    text += decoder.Finish();
    QStringList lines = text.split(u'\n');
    lines.removeLast();  // the text ends with a break, or is empty
    return lines;
}

// ---------------------------------------------------------------------------
// Reading files

TTextReader::TTextReader(const QString &fileName) : FFileName(fileName), FFile(fileName)
{
    // A named pipe or a device would block the first read for good: only a regular file is read.
    QString refusal;
    const int fd = FileOpen::OpenRegularFile(fileName, refusal);
    if (fd < 0)
        ThrowCannotOpen(fileName, refusal);
    if (!FFile.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ThrowCannotOpen(fileName, Reason(FFile.errorString()));
    }
    FSize = FFile.size();
    if (FSize > DataConst::TextFileMaxBytes)
        ThrowTooLarge(fileName);
}

void TTextReader::ReadPieces(TTextDecoder &decoder,
                             const std::function<void(TTextDecoder &, QByteArrayView, bool last)> &decode)
{
    // Pieces of a few megabytes: the file is never held whole.
    constexpr qint64 PieceBytes = 4 << 20;
    QByteArray piece(PieceBytes, Qt::Uninitialized);
    qint64 total = 0;
    while (!decoder.Ended()) {
        const qint64 got = FFile.read(piece.data(), PieceBytes);
        if (got < 0)
            ThrowCannotOpen(FFileName, Reason(FFile.errorString()));
        if (got == 0)
            break;
        total += got;
        // A file that grows while it is read is still held to the cap.
        if (total > DataConst::TextFileMaxBytes)
            ThrowTooLarge(FFileName);
        decode(decoder, QByteArrayView(piece.constData(), got), false);
    }
    decode(decoder, {}, true);
}

void TTextReader::ReadText(const std::function<void(const QString &text)> &sink)
{
    TTextDecoder decoder(FullPath(FFileName));
    ReadPieces(decoder, [&](TTextDecoder &decoder, QByteArrayView bytes, bool last) {
        const QString text = last ? decoder.Finish() : decoder.Feed(bytes);
        if (!text.isEmpty())
            sink(text);
    });
}

void TTextReader::Read(const std::function<void(QByteArrayView utf8)> &sink)
{
    TTextDecoder decoder(FullPath(FFileName));
    ReadPieces(decoder, [&](TTextDecoder &decoder, QByteArrayView bytes, bool last) {
        const QByteArray text = last ? decoder.FinishUtf8() : decoder.FeedUtf8(bytes);
        if (!text.isEmpty())
            sink(text);
    });
}

bool TTextReader::ReadAsWritten(const std::function<void(QByteArrayView utf8)> &sink)
{
    TTextDecoder decoder(FullPath(FFileName), TLineBreaks::AsWritten);
    ReadPieces(decoder, [&](TTextDecoder &decoder, QByteArrayView bytes, bool last) {
        const QByteArray text = last ? decoder.FinishUtf8() : decoder.FeedUtf8(bytes);
        if (!text.isEmpty())
            sink(text);
    });
    return decoder.EndedAtNul();
}

QStringList LoadLines(const QString &fileName)
{
    TTextReader reader(fileName);
    QString text;
    reader.ReadText([&](const QString &piece) { text += piece; });
    QStringList lines = text.split(u'\n');
    lines.removeLast();  // the text ends with a break, or is empty
    return lines;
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

namespace {

// Writes what `write` produces into fileName through a save file: the file
// is replaced only when everything was written.
void SaveWith(const QString &fileName, const std::function<bool(QSaveFile &)> &write)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ESorvantaError(
            DataConst::CannotCreateFile.arg(FullPath(fileName), OpenFailureReason(file, fileName, true)));
    }
    // On every failure below the save file is dropped unwritten; an existing file keeps its bytes.
    if (!write(file) || !file.flush())
        throw ESorvantaError(DataConst::StreamWriteError);
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError) {
            throw ESorvantaError(DataConst::CannotCreateFile.arg(FullPath(fileName), Reason(file.errorString())));
        }
        throw ESorvantaError(DataConst::StreamWriteError);
    }
}

}  // namespace

void SaveLines(const QString &fileName, const QStringList &lines)
{
    SaveWith(fileName, [&](QSaveFile &file) {
        const QByteArray bytes = EncodeLines(lines);
        return file.write(bytes) == bytes.size();
    });
}

void SaveUtf8Lines(const QString &fileName, QByteArrayView text, qsizetype lineCount)
{
    static const bool systemIsUtf8 = [] {
        QStringEncoder system(QStringConverter::System, QStringConverter::Flag::Stateless);
        return QByteArray(system.encode(QStringView(u"\u00E9"))) == QByteArrayView("\xC3\xA9", 2);
    }();
    if (!systemIsUtf8) {
        QStringList lines;
        QString all = QString::fromUtf8(text);
        all.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
        lines = all.split(u'\n');
        lines.resize(lineCount);
        SaveLines(fileName, lines);
        return;
    }
    SaveWith(fileName, [&](QSaveFile &file) {
        // The lines go out in pieces of a few megabytes, each break as CR LF.
        QByteArray piece;
        piece.reserve((4 << 20) + 4);
        qsizetype at = 0;
        for (qsizetype line = 0; line < lineCount; ++line) {
            qsizetype end = at;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            piece.append(text.data() + at, end - at);
            piece.append("\r\n", 2);
            at = end;
            if (at < text.size() && text[at++] == '\r' && at < text.size() && text[at] == '\n')
                ++at;
            if (piece.size() >= (4 << 20)) {
                if (file.write(piece) != piece.size())
                    return false;
                piece.clear();
            }
        }
        return file.write(piece) == piece.size();
    });
}

void AppendTabSeparatedRow(QByteArray &to, const std::vector<QByteArrayView> &fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            to.append('\t');
        const QByteArrayView field = fields[i];
        const bool quoted = field.contains('\t') || field.contains('"') || field.contains('\r') || field.contains('\n');
        if (!quoted) {
            to.append(field);
            continue;
        }
        to.append('"');
        for (const char c : field) {
            if (c == '"')
                to.append('"');
            to.append(c);
        }
        to.append('"');
    }
    to.append("\r\n", 2);
}

void SaveTabSeparated(const QString &fileName, qsizetype rows,
                      const std::function<void(qsizetype i, std::vector<QByteArrayView> &fields)> &row)
{
    SaveWith(fileName, [&](QSaveFile &file) {
        QByteArray piece;
        piece.reserve((4 << 20) + 4096);
        std::vector<QByteArrayView> fields;
        for (qsizetype i = 0; i < rows; ++i) {
            fields.clear();
            row(i, fields);
            AppendTabSeparatedRow(piece, fields);
            if (piece.size() >= (4 << 20)) {
                if (file.write(piece) != piece.size())
                    return false;
                piece.clear();
            }
        }
        return file.write(piece) == piece.size();
    });
}

}  // namespace TextFile
