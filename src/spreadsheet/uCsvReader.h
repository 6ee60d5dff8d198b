#pragma once
// CSV files read as a workbook of one sheet named after the file.
//
// The text is decoded as Import From Text decodes a file (marks, the UTF-8
// check, UTF-16, the locale's encoding) with its line breaks kept as written,
// then split into records and fields as Python's csv module splits them with
// its default dialect: RFC 4180 quoting (a quoted field holds delimiters,
// line breaks and doubled quotes), a record ends at CR LF, CR or LF outside
// quotes, a blank line is a record without fields, a quote inside an unquoted
// field is a character of it, and characters after a closing quote join the
// field. Unlike Python, a quoted field still open at the end of the file and
// a U+0000 (a binary file) are refused, as are files past the workbook caps
// (rows, fields of a row, characters of a field, cells).
//
// Failures throw ESorvantaError naming the file and the line.

#include "spreadsheet/uSheetData.h"
#include "spreadsheet/uWorkbookReader.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <string_view>

// The delimiter of a CSV text, found from its first records (at most 20 of
// them, or as many as end in its first 64 KiB; `complete` says the text ends
// where `head` ends): each of comma, semicolon, tab and vertical bar splits
// every record, counted outside quotes, into some number of fields; the
// candidate whose most frequent count above one is shared by the most
// records wins, then the one of more fields, then the first in that order.
// A text that no candidate splits is read with commas (one column).
char CsvDelimiterOf(std::string_view head, bool complete);
// How much of a text's start CsvDelimiterOf looks at.
constexpr qsizetype CsvDelimiterSampleBytes = 65536;

// Opens a CSV file: a regular file of at most DataConst::TextFileMaxBytes,
// read whole into its one sheet at once.
std::unique_ptr<TWorkbookReader> OpenCsvWorkbook(const QString &fileName);

// The sheet of a CSV file's bytes, by the same rules; fileName is shown in
// messages.
std::unique_ptr<TSheetData> ReadCsvBytes(QByteArrayView bytes, const QString &fileName);
