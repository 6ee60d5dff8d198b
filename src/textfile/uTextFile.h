#pragma once
// Plain text files of addresses, one per line: reading with byte-order-mark
// detection and three kinds of line break, writing with CR LF after every line
// in the system encoding. Failures are thrown as ESorvantaError.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QFile>

#include <functional>
#include <vector>

namespace TextFile {

// Lines of a file's bytes: byte-order marks FF FE, FE FF, EF BB BF in that order, else the system
// encoding; UTF-16 both orders with a last odd byte ignored; strict UTF-8 after its mark (throws
// ESorvantaError with CannotReadUtf8, fileName and the offset); lines end at CR LF, lone CR, lone LF
// (LF CR is two breaks); the first U+0000 ends the text (the line before it is kept); last line without
// break kept; no empty line after a final break; empty text -> no lines. No trimming.
QStringList DecodeLines(const QByteArray &bytes, const QString &fileName);

// Opens (read), reads whole file, decodes. Errors: ESorvantaError(CannotOpenFile.arg(fullPath, reason))
// where reason is the system's text with trailing blanks and periods cut; a folder, named pipe, device
// or socket given as a file is a "Cannot open" error too, found without waiting on it (FileOpen). A file
// larger than DataConst::TextFileMaxBytes is refused before reading.
QStringList LoadLines(const QString &fileName);

// Every line followed by CR LF, encoded in the system encoding, no mark. Empty list -> empty bytes.
QByteArray EncodeLines(const QStringList &lines);

// Atomic save via QSaveFile (write, flush, commit): "Cannot create file" when it cannot be
// opened/created; "Stream write error" when fewer bytes were written or the data could not be
// stored; an existing file is left untouched on any failure.
void SaveLines(const QString &fileName, const QStringList &lines);
// The same for the first lineCount lines of a UTF-8 text whose lines end at
// CR LF, CR or LF, written without making a string of each line where the
// system encoding is UTF-8.
void SaveUtf8Lines(const QString &fileName, QByteArrayView text, qsizetype lineCount);
// Rows of tab-separated fields, each row ended by CR LF, as UTF-8, saved
// the same way. `row` gives row i's fields (the header is row 0). A field
// that holds a tab, a quote or a line break is quoted, its quotes doubled,
// so that a CSV reader with the tab as delimiter reads it back as it was.
void SaveTabSeparated(const QString &fileName, qsizetype rows,
                      const std::function<void(qsizetype i, std::vector<QByteArrayView> &fields)> &row);
// The same text for one row, appended to `to`.
void AppendTabSeparatedRow(QByteArray &to, const std::vector<QByteArrayView> &fields);

// How a decoded text gives its line breaks: each as one LF with a break
// after the last line (lines of addresses), or as the file writes them, the
// last line as it ends (CSV, whose quoted fields keep their breaks).
enum class TLineBreaks { AsLf, AsWritten };

// Decodes a file's bytes piece by piece by the rules of DecodeLines, so that
// a file is never held whole: each piece gives the text it completes, with
// every line break written as LF and every line ending in one (or, for
// TLineBreaks::AsWritten, the text as it is up to the first U+0000).
class TTextDecoder
{
public:
    // fileName is shown in messages.
    explicit TTextDecoder(QString fileName, TLineBreaks breaks = TLineBreaks::AsLf);
    // The next bytes of the file. Throws ESorvantaError(CannotReadUtf8) at the
    // first bad byte of a UTF-8-marked file.
    QString Feed(QByteArrayView bytes);
    // The end of the file.
    QString Finish();
    // The same text as UTF-8; lone surrogates of a UTF-16 file become U+FFFD.
    QByteArray FeedUtf8(QByteArrayView bytes);
    QByteArray FinishUtf8();
    // Nothing more to look at: the end of the file, or a U+0000 that ended
    // the text (past which only a UTF-8-marked file is still checked).
    bool Ended() const { return FFinished || (FTextEnded && FEncoding != TEncoding::Utf8); }
    // A U+0000 ended the text: the file is binary rather than text.
    bool EndedAtNul() const { return FTextEnded; }

private:
    enum class TEncoding { Unknown, System, Utf16Le, Utf16Be, Utf8 };
    QString Decode(bool last);
    QString Lines(QStringView text);

    QString FFileName;
    TLineBreaks FBreaks = TLineBreaks::AsLf;
    TEncoding FEncoding = TEncoding::Unknown;
    bool FSystemIsUtf8 = true;
    QByteArray FHeld;    // bytes not decoded yet: the start of the file, a cut sequence, an odd byte
    qint64 FOffset = 0;  // offset in the file of FHeld's first byte
    bool FAfterCr = false;
    bool FLineOpen = false;  // text since the last break
    bool FTextEnded = false;
    bool FFinished = false;
    QByteArray *FUtf8Out = nullptr;  // where the text goes as UTF-8, when it is asked for so
};

// Reads a text file in pieces: opened (and its size checked) at construction,
// read by Read, which hands the text to `sink` as UTF-8 in the form of
// TTextDecoder. Errors as LoadLines.
class TTextReader
{
public:
    explicit TTextReader(const QString &fileName);
    qint64 Size() const { return FSize; }
    void Read(const std::function<void(QByteArrayView utf8)> &sink);
    // The same with the line breaks as the file writes them; true when a
    // U+0000 ended the text before the end of the file.
    bool ReadAsWritten(const std::function<void(QByteArrayView utf8)> &sink);
    // The same pieces as UTF-16, before they are turned into UTF-8.
    void ReadText(const std::function<void(const QString &text)> &sink);

private:
    void ReadPieces(TTextDecoder &decoder,
                    const std::function<void(TTextDecoder &, QByteArrayView bytes, bool last)> &decode);

    QString FFileName;
    QFile FFile;
    qint64 FSize = 0;
};

// Helpers of the above.
// The path as shown in messages: absolute, with the platform's separators.
QString FullPath(const QString &fileName);

}  // namespace TextFile
