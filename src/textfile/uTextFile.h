#pragma once
// Plain text files of addresses, one per line: reading with byte-order-mark
// detection and three kinds of line break, writing with CR LF after every line
// in the system encoding. Failures are thrown as ESorvantaError.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace TextFile {

// Lines of a file's bytes: byte-order marks FF FE, FE FF, EF BB BF in that order, else the system
// encoding; UTF-16 both orders with a last odd byte ignored; strict UTF-8 after its mark (throws
// ESorvantaError with CannotReadUtf8, fileName and the offset); lines end at CR LF, lone CR, lone LF
// (LF CR is two breaks); the first U+0000 ends the text (the line before it is kept); last line without
// break kept; no empty line after a final break; empty text -> no lines. No trimming.
QStringList DecodeLines(const QByteArray &bytes, const QString &fileName);

// Opens (read), reads whole file, decodes. Errors: ESorvantaError(CannotOpenFile.arg(fullPath, reason))
// where reason is the system's text with trailing blanks and periods cut; a folder given as a file is a
// "Cannot open" error too. A file larger than DataConst::TextFileMaxBytes is refused before reading.
QStringList LoadLines(const QString &fileName);

// Every line followed by CR LF, encoded in the system encoding, no mark. Empty list -> empty bytes.
QByteArray EncodeLines(const QStringList &lines);

// Atomic save via QSaveFile (write, flush, commit): "Cannot create file" when it cannot be
// opened/created; "Stream write error" when fewer bytes were written or the data could not be
// stored; an existing file is left untouched on any failure.
void SaveLines(const QString &fileName, const QStringList &lines);

// Helpers of the above.

// The whole text of a file's bytes after byte-order-mark detection, not yet cut at U+0000.
// Throws like DecodeLines for a UTF-8-marked file that is not valid UTF-8.
QString DecodeText(QByteArrayView bytes, const QString &fileName);
// Splits a decoded text into lines (CR LF, CR, LF; stops at the first U+0000).
QStringList SplitLines(QStringView text);
// Offset of the first byte of the first ill-formed UTF-8 sequence in bytes, or -1 when all of
// it is well-formed (no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence).
qsizetype FirstInvalidUtf8(QByteArrayView bytes);
// The path as shown in messages: absolute, with the platform's separators.
QString FullPath(const QString &fileName);

} // namespace TextFile
