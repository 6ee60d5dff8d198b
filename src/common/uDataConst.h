#pragma once
// Every fixed text and limit of the program, in one place, so that the code
// and the tests share them.

#include <QString>

namespace DataConst {

// Program and maker
inline const QString AppName = QStringLiteral("Sorvanta");
inline const QString HomePageAddress = QStringLiteral("http://www.sorvanta.example");
inline const QString HomePageTag = QStringLiteral("sorvantapp");
inline const QString HomePageLink = HomePageAddress + QStringLiteral("?from=") + HomePageTag;
inline const QString SupportAddress = QStringLiteral("support@sorvanta.example");
inline const QString SupportLink = QStringLiteral("mailto:") + SupportAddress;

// Message boxes
inline const QString HintCaption = QStringLiteral("Hint");
inline const QString ConfirmClose = QStringLiteral("Confirm Close?");
inline const QString ConfirmClear = QStringLiteral("Confirm Clear?");
inline const QString EmailListBlank = QStringLiteral("Email list is blank.");
inline const QString ImportFinished = QStringLiteral("Import finished.");
inline const QString PleaseSelectColumn = QStringLiteral("Please select a column.");
inline const QString ExcelMissingText = QStringLiteral("您的机器上没有安装MS-EXCEL。");
inline const QString ExcelMissingCaption = QStringLiteral("错误");

// Address list
inline const QString EmailCountFormat = QStringLiteral("Email Count: %1");
inline const QString LineBreak = QStringLiteral("\r\n");

// Filter runs
inline const QString CheckingInvalidEmails = QStringLiteral("Checking Invalid Emails...");
inline const QString CheckingEmails = QStringLiteral("Checking Emails...");
inline const QString TitleInvalidEmails = QStringLiteral("Invalid Emails");
inline const QString TitleDuplicateEmails = QStringLiteral("Duplicate Emails");
inline const QString TitleDeletedEmails = QStringLiteral("Deleted Emails");
inline const QString ExportEmailsToExcel = QStringLiteral("Export Emails to Excel...");

// File dialogs
inline const QString TextFileFilter = QStringLiteral("Text File(*.txt;*.csv) (*.txt *.csv)");
inline const QString TextFileDefaultSuffix = QStringLiteral("txt");
inline const QString ExcelFileFilter = QStringLiteral("Excel File(*.xls;*.xlsx) (*.xls *.xlsx)");
inline const QString ExcelFileDefaultSuffix = QStringLiteral("xls");

// Errors of text files (%1 the full path, %2 the system's reason or the byte offset)
inline const QString CannotOpenFile = QStringLiteral("Cannot open file \"%1\". %2");
inline const QString CannotCreateFile = QStringLiteral("Cannot create file \"%1\". %2");
inline const QString CannotReadUtf8 = QStringLiteral(
    "Cannot read file \"%1\". It is marked as UTF-8 but is not valid UTF-8 at byte %2.");
inline const QString StreamWriteError = QStringLiteral("Stream write error");

// Spreadsheet server
inline const QString SpreadsheetProgId = QStringLiteral("Excel.Application");
inline const QString ServerCreateFailed = QStringLiteral("%1, ProgID: \"%2\"");
inline const QString SpreadsheetHeader = QStringLiteral("Email");
constexpr double SpreadsheetColumnWidth = 10;
constexpr int PickerMaxColumns = 100;

} // namespace DataConst
