#pragma once
// The .xls reader's two halves. The program never parses an .xls itself: a
// child process reads the whole workbook (the program's own compound file and
// record reader, Excel 2.x to 2003) under limits, and hands back only the
// worksheets' names and cells (uXlsAnswer.h), which the program checks.
// OpenXlsWorkbook (uWorkbookReader.h) runs both; the halves are here for the
// fuzz targets and tests.

#include "spreadsheet/uLimitedChild.h"
#include "spreadsheet/uWorkbookReader.h"

#include <QByteArray>

#include <memory>
#include <string>

// The child's limits for a file of `fileBytes` bytes.
TChildLimits XlsChildLimits(qint64 fileBytes);

// The child's whole work: reads the .xls at `path` and gives its answer, a
// refusal included. Never throws. Runs in any process; the program runs it
// in a child, where a fault or a runaway cost of it is contained.
std::string ReadXlsAnswer(const QByteArray &path, const TChildLimits &limits);

// The program's half: the workbook an answer describes, for the file
// `fileName` (which its errors name). Throws ESorvantaError as
// OpenXlsWorkbook does, a malformed answer included.
std::unique_ptr<TWorkbookReader> OpenXlsAnswer(const QString &fileName, std::string answer);
