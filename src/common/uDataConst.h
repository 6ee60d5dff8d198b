#pragma once
// Every fixed text and limit of the program, in one place, so that the code
// and the tests share them.

#include <QString>

#include <cstddef>

namespace DataConst {

// Program and maker
inline const QString AppName = QStringLiteral("Sorvanta");
inline const QString HomePageAddress = QStringLiteral("http://www.sorvanta.example");
inline const QString HomePageTag = QStringLiteral("sorvantapp");
inline const QString HomePageLink = HomePageAddress + QStringLiteral("?from=") + HomePageTag;
inline const QString SupportAddress = QStringLiteral("support@sorvanta.example");
inline const QString SupportLink = QStringLiteral("mailto:") + SupportAddress;
// The application's id on the desktop (its desktop entry, icon and metadata
// are named after it) and its version, which the build sets from the project's.
inline const QString AppId = QStringLiteral("example.sorvanta.Sorvanta");
inline const QString AppVersion = QStringLiteral(SORVANTA_VERSION);
// The About window's legal notices: version, copyright, no warranty, licence.
inline const QString AboutVersion = QStringLiteral("Version %1").arg(AppVersion);
inline const QString AboutCopyright = QStringLiteral("Copyright \u00A9 2026 The Sorvanta developers");
inline const QString AboutNoWarranty =
    QStringLiteral("This program comes with ABSOLUTELY NO WARRANTY. It is free software: you may redistribute it "
                   "and/or modify it under the terms of the GNU General Public License, version 3 or (at your option) "
                   "any later version.");
// The About window's line on the address lists of Check Addresses (%1 to %3 their origins and licences)
inline const QString AboutLists = QStringLiteral("Address lists of Check Addresses: role accounts from %1; "
                                                 "disposable domains from %2; well-known mail domains from %3.");
inline const QString LicenceAddress = QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html");

// Command line: sorvanta [FILE...]
inline const QString CommandLineDescription =
    QStringLiteral("Cleans lists of e-mail addresses. Each FILE is imported once the main window is shown, "
                   "in order: a workbook (.xlsx or .xls, recognised by its content) through Import From Excel, "
                   "any other file through Import From Text. "
                   "To clean a list without a window: sorvanta clean --help.");
inline const QString CommandLineFilesName = QStringLiteral("files");
inline const QString CommandLineFilesHelp = QStringLiteral("Text files or workbooks to import.");
inline const QString CommandLineFilesSyntax = QStringLiteral("[FILE...]");

// sorvanta clean: the same cleaning without a window.
inline const QString CleanUsage = QStringLiteral(
    "Usage: sorvanta clean [OPTIONS] INPUT...\n"
    "Cleans a list of e-mail addresses as the window does, without a window.\n"
    "\n"
    "Inputs (appended in order, as successive imports are; - is standard input):\n"
    "  a text file             read as Import From Text reads it\n"
    "  a CSV file or workbook  one column, read as Import From CSV or Excel reads it:\n"
    "  --column N|NAME         the column by number (from 1) or by its first row's text (default 1)\n"
    "  --sheet N|NAME          the sheet by number (from 1) or by name (default 1)\n"
    "  --header                the first row is a header: it is not imported\n"
    "\n"
    "Filters (applied in the order given):\n"
    "  --filter invalid        Filter Invalid Emails\n"
    "  --filter duplicates     Filter Duplicate Emails\n"
    "  --filter malformed      Filter Malformed Emails\n"
    "  --filter extract        Extract Emails\n"
    "  --filter delete --include TEXT | --exclude TEXT\n"
    "                          Delete Emails: the lines holding a fragment of TEXT, or those holding none\n"
    "  --filter listed FILE    Delete Emails Listed In File\n"
    "  --filter role           Filter Role Accounts\n"
    "  --filter disposable     Filter Disposable Domains\n"
    "  --filter lookalike      Filter Look-alike Domains\n"
    "  --filter fix-typos      Fix Domain Typos\n"
    "  --filter mailboxes [--gmail]\n"
    "                          Filter Duplicate Mailboxes (with Gmail's rules)\n"
    "\n"
    "Output:\n"
    "  -o, --output FILE       the clean list, as Export To Text writes it (default: standard output)\n"
    "  --excel FILE.xlsx       the clean list as the workbook Export To Excel makes, saved to that name\n"
    "  --removed FILE          the removed lines: filter, line and reason, tab-separated\n"
    "  -q, --quiet             no summary on standard error\n"
    "  -h, --help              this text\n"
    "\n"
    "Exit status: 0 done; 1 wrong usage; 2 an input cannot be read; 3 an output cannot be written.\n");
inline const QString CleanUsageError = QStringLiteral("sorvanta clean: %1\n");
inline const QString CleanNoInput = QStringLiteral("no input given");
inline const QString CleanUnknownOption = QStringLiteral("unknown option \"%1\"");
inline const QString CleanMissingValue = QStringLiteral("option \"%1\" needs a value");
inline const QString CleanUnknownFilter = QStringLiteral("unknown filter \"%1\"");
inline const QString CleanOptionOutsideDelete = QStringLiteral("\"%1\" belongs to --filter delete");
inline const QString CleanIncludeOrExclude = QStringLiteral("--filter delete takes --include or --exclude, as its dialog takes one of its two fields, not both");
inline const QString CleanGmailOutsideMailboxes = QStringLiteral("\"--gmail\" belongs to --filter mailboxes");
inline const QString CleanOutputOrExcel = QStringLiteral("-o and --excel both name the output: give one");
inline const QString CleanNoSuchSheet = QStringLiteral("Cannot read \"%1\": it has no sheet \"%2\".");
inline const QString CleanNoSuchColumn = QStringLiteral("Cannot read \"%1\": its sheet \"%2\" has no column \"%3\".");
inline const QString CleanStdinTwice = QStringLiteral("standard input (-) can be read only once");
inline const QString CleanSummaryIn = QStringLiteral("lines in: %1\n");
inline const QString CleanSummaryFilter = QStringLiteral("%1: %2 removed\n");
inline const QString CleanSummaryFilterChanged = QStringLiteral("%1: %2 changed\n");
inline const QString CleanSummaryReason = QStringLiteral("  %1: %2\n");
inline const QString CleanSummaryOut = QStringLiteral("lines out: %1\n");
inline const QString CleanStandardInput = QStringLiteral("standard input");
inline const QString CleanStandardInputTooLarge = QStringLiteral("Cannot read standard input: it holds more than a text file may.");
inline const QString CleanCannotWriteOutput = QStringLiteral("Cannot write the list to standard output.");
inline const QString CleanRemovedHeader = QStringLiteral("filter\tline\treason");
inline const QString NoDisplay = QStringLiteral(
    "sorvanta: there is no display to show the window on; to clean a list without a window, see "
    "\"sorvanta clean --help\".\n");

// Message boxes
inline const QString HintCaption = QStringLiteral("Hint");
inline const QString ConfirmClose = QStringLiteral("Confirm Close?");
inline const QString ConfirmClear = QStringLiteral("Confirm Clear?");
inline const QString EmailListBlank = QStringLiteral("Email list is blank.");
inline const QString ImportFinished = QStringLiteral("Import finished.");
inline const QString PickerTitle = QStringLiteral("Import Emails From Excel");
inline const QString PickerTitleForFile = PickerTitle + QStringLiteral(" - %1");
inline const QString PleaseSelectColumn = QStringLiteral("Please select a column.");
inline const QString ExcelMissingText = QStringLiteral("您的机器上没有安装MS-EXCEL。");
inline const QString ExcelMissingCaption = QStringLiteral("错误");

// Address list
inline const QString EmailCountFormat = QStringLiteral("Email Count: %1");
// The label after the start of a very long line (%1 the characters not shown).
inline const QString LongLineRest = QStringLiteral("%1 more characters");
inline const QString NoLabelCharacterLeft =
    QStringLiteral("The list cannot take this text: it holds a character that a long line's label uses, and the "
                   "list already holds every other private-use and unassigned character a label could take.");

// Filter runs
inline const QString CheckingInvalidEmails = QStringLiteral("Checking Invalid Emails...");
inline const QString CheckingEmails = QStringLiteral("Checking Emails...");
inline const QString ExtractingEmails = QStringLiteral("Extracting Emails...");
inline const QString TitleInvalidEmails = QStringLiteral("Invalid Emails");
inline const QString TitleDuplicateEmails = QStringLiteral("Duplicate Emails");
inline const QString TitleDeletedEmails = QStringLiteral("Deleted Emails");
inline const QString TitleMalformedEmails = QStringLiteral("Malformed Emails");
inline const QString TitleLinesWithoutEmails = QStringLiteral("Lines Without Emails");
// Above the result window's lines: one note (why lines went) and how many lines have it.
inline const QString NoteCount = QStringLiteral("%1: %2");
// At most so many notes are counted one by one; the rest in one entry (%1 notes, %2 lines).
constexpr int NoteSummaryMax = 12;
inline const QString NoteSummaryRest = QStringLiteral("%1 other notes: %2");
inline const QString ExportEmailsToExcel = QStringLiteral("Export Emails to Excel...");

// File dialogs
inline const QString TextFileFilter = QStringLiteral("Text File(*.txt;*.csv) (*.txt *.csv)");
inline const QString TextFileDefaultSuffix = QStringLiteral("txt");
inline const QString ExcelFileFilter = QStringLiteral("Excel File(*.xls;*.xlsx) (*.xls *.xlsx)");
inline const QString ExcelFileDefaultSuffix = QStringLiteral("xls");

// Errors of text files (%1 the full path, %2 the system's reason or the byte offset)
inline const QString CannotOpenFile = QStringLiteral("Cannot open file \"%1\". %2");
inline const QString CannotCreateFile = QStringLiteral("Cannot create file \"%1\". %2");
inline const QString CannotReadUtf8 =
    QStringLiteral("Cannot read file \"%1\". It is marked as UTF-8 but is not valid UTF-8 at byte %2.");
inline const QString StreamWriteError = QStringLiteral("Stream write error");
// Only regular files are read (both imports); what else a name can stand for, as the reason of CannotOpenFile
inline const QString FileIsPipe = QStringLiteral("It is a named pipe, not a file");
inline const QString FileIsSocket = QStringLiteral("It is a socket, not a file");
inline const QString FileIsDevice = QStringLiteral("It is a device, not a file");
inline const QString FileNotRegular = QStringLiteral("It is not a regular file");
// Text files are read whole into memory; a larger file is refused before reading.
constexpr qint64 TextFileMaxBytes = qint64(1) << 30;
inline const QString TextFileTooLarge = QStringLiteral("It is larger than %1 MB");
// Import From Excel adds at most as much text as Import From Text (UTF-8 bytes, line breaks included);
// %1 the full path, %2 the sheet, %3 the cap in MB
constexpr qint64 SpreadsheetImportMaxBytes = TextFileMaxBytes;
inline const QString SpreadsheetImportTooLarge =
    QStringLiteral("Cannot import from sheet \"%2\" of workbook \"%1\". The column's text comes to more than %3 MB.");

// Spreadsheet server
inline const QString SpreadsheetProgId = QStringLiteral("Excel.Application");
inline const QString ServerCreateFailed = QStringLiteral("%1, ProgID: \"%2\"");
inline const QString ServerNotAvailable = QStringLiteral("The server is not available");
inline const QString ServerOutOfMemory = QStringLiteral("Out of memory");
inline const QString SpreadsheetHeader = QStringLiteral("Email");
constexpr double SpreadsheetColumnWidth = 10;
constexpr int PickerMaxColumns = 100;

// Spreadsheet files: limits that every workbook read must keep
constexpr int SpreadsheetMaxRows = 1048576;
constexpr int SpreadsheetMaxColumns = 16384;
constexpr qint64 SpreadsheetMaxCells = 16777216;  // cells with a value, per sheet
constexpr int SpreadsheetMaxSharedStrings = 16777216;
constexpr int SpreadsheetMaxZipEntries = 10000;
constexpr int SpreadsheetMaxSheets = 4096;
constexpr qint64 SpreadsheetMaxPartBytes = 1073741824;     // unpacked size of one part of a .xlsx
constexpr qint64 SpreadsheetMaxSmallPartBytes = 67108864;  // workbook, relations, styles
// The bound of work against zip bombs, for each part: it may unpack to the ratio times its
// packed size plus so many bytes for each byte of the values read from it (the stored texts
// of its kept cells and shared strings, numbers as written), plus what is left of the free
// bytes, which the parts of one workbook share: the bytes a part unpacks to beyond its own
// bound are taken from them.
constexpr qint64 SpreadsheetWorkFreeBytes = 16777216;
constexpr int SpreadsheetMaxCompressionRatio = 200;
constexpr int SpreadsheetWorkPerValueByte = 8;
constexpr qint64 SpreadsheetMaxXlsBytes = 268435456;  // a whole .xls is read into memory
// An .xls is read whole in a child process with limits of its own; the program
// receives only the sheets' names and cells. Memory and output budgets grow
// with the file: base + factor * file size.
constexpr int XlsMaxRows = 65536;  // the largest sheet an .xls can hold
constexpr int XlsMaxColumns = 256;
constexpr qint64 XlsMaxClaimedCells = 8388608;    // sheet sizes claimed, summed over the workbook
constexpr qint64 XlsChildMemoryBase = 268435456;  // address space the child may add to its own
constexpr int XlsChildMemoryPerFileByte = 16;     // six bytes of a file can hold a cell; a cell costs up to ~90 bytes
constexpr qint64 XlsAnswerBase = 67108864;        // the child's answer: names, texts and cells
constexpr int XlsAnswerPerFileByte = 8;
constexpr int XlsChildMillisecondsBase = 1500;   // processor time of the child
constexpr int XlsChildMillisecondsPerMB = 1000;  // a MB holds up to 175,000 cells, about 0.2 s of work
constexpr int XlsChildWallPerProcessorTime = 4;  // wall-clock time: this many times the processor time
constexpr int XlsMaxTextBytes = 3 * 65535;       // a text of an .xls: at most 65,535 UTF-16 units
constexpr int XlsMaxNameBytes = 1024;            // a sheet name in the child's answer
constexpr int XlsMaxReasonBytes = 4096;          // a refusal in the child's answer
constexpr int SpreadsheetMaxCellChars = 32767;
// Bytes of one cell's stored text before the _xHHHH_ escapes are decoded: seven per character at most.
constexpr qint64 SpreadsheetMaxCellTextBytes = qint64(7) * SpreadsheetMaxCellChars;
// XML of a .xlsx: workbooks nest elements a dozen levels at most and never hold long tags or comments.
constexpr int SpreadsheetMaxXmlDepth = 32;
constexpr qint64 SpreadsheetMaxXmlTokenBytes = 1048576;  // one tag with its attributes, comment, instruction
// Spreadsheet errors (%1 the full path, %2 the reason; sheet errors: %2 the sheet, %3 the reason)
inline const QString CannotOpenWorkbook = QStringLiteral("Cannot open workbook \"%1\". %2");
inline const QString CannotReadSheet = QStringLiteral("Cannot read sheet \"%2\" of workbook \"%1\". %3");
inline const QString CannotWriteWorkbook = QStringLiteral("Cannot write workbook \"%1\". %2");
inline const QString NotAWorkbook = QStringLiteral("It is neither an .xlsx nor an .xls workbook.");
inline const QString OpenDocumentNotSupported =
    QStringLiteral("OpenDocument spreadsheets (.ods) cannot be read; save it as .xlsx.");
inline const QString BinaryWorkbookNotSupported =
    QStringLiteral("Binary workbooks (.xlsb) cannot be read; save it as .xlsx.");
inline const QString WorkbookDamaged = QStringLiteral("The file is damaged: %1");
inline const QString WorkbookChangedWhileOpen =
    QStringLiteral("The file changed while it was open (another program wrote it); choose it again.");
inline const QString WorkbookTooLarge = QStringLiteral("It is too large: %1");
// the caps that both readers keep
inline const QString WorkbookTooManySheets =
    WorkbookTooLarge.arg(QStringLiteral("it has more than %1 sheets.").arg(SpreadsheetMaxSheets));
inline const QString SheetTooManyCells =
    WorkbookTooLarge.arg(QStringLiteral("the sheet has more than %1 cells with values.").arg(SpreadsheetMaxCells));
inline const QString XmlDoctypeRefused =
    QStringLiteral("Part \"%1\" declares a document type or entities, which workbooks never do.");
inline const QString XmlTooDeep =
    QStringLiteral("Part \"%1\" nests elements more than %2 levels deep, which workbooks never do.");
inline const QString XmlTokenTooLong =
    QStringLiteral("Part \"%1\" holds a tag or comment longer than %2 bytes, which workbooks never do.");
inline const QString ZipNotAWorkbook =
    QStringLiteral("It is a zip archive without a workbook part, not an .xlsx workbook.");
inline const QString XlsxPreRelease = QStringLiteral(
    "It was saved by a pre-release of Excel 2007, whose workbooks no released program reads; "
    "it must be saved again by a released version.");
inline const QString WorkbookNoSheets = QStringLiteral("It has no worksheets.");
// reasons of WorkbookDamaged and WorkbookTooLarge
inline const QString PartMissing = QStringLiteral("part \"%1\" is missing.");
inline const QString PartLargerThan = QStringLiteral("part \"%1\" unpacks to %2 bytes, more than %3.");
inline const QString PartPastWork = QStringLiteral(
    "part \"%1\" unpacks to more than %2 times its packed size and more than %3 times the values read from it.");
inline const QString PartUnreadable = QStringLiteral("part \"%1\" cannot be unpacked (%2).");
inline const QString PartPastSize = QStringLiteral("part \"%1\" unpacks to more than %2 bytes.");
inline const QString PartNotXml = QStringLiteral("part \"%1\" is not well-formed XML (%2, line %3).");
inline const QString ZipUnreadable = QStringLiteral("the zip container cannot be read (%1).");
inline const QString TooManyParts = QStringLiteral("it holds %1 parts, more than %2.");
inline const QString PartsOverlap = QStringLiteral(
    "its parts claim %1 packed bytes together, more than the file's %2: parts that share their bytes, as no "
    "program writes them, would be unpacked again and again.");
inline const QString TooManySharedStrings = QStringLiteral("it has more than %1 shared strings.");
inline const QString RowTooManyColumns = QStringLiteral("row %1 has more than %2 columns.");
inline const QString RowNumberOutside = QStringLiteral("row number \"%1\" lies outside 1 to %2.");
inline const QString TooManyRows = QStringLiteral("it has more than %1 rows.");
inline const QString SharedStringMissing =
    QStringLiteral("cell (%1, %2) refers to shared string %3, which does not exist.");
inline const QString SheetPartUnnamed = QStringLiteral("the sheet's part is not named in the workbook.");
// a whole reason
inline const QString OutOfMemory = QStringLiteral("Out of memory.");
inline const QString CellRefMalformed = QStringLiteral("cell reference \"%1\" is not a column and row such as B7.");
inline const QString CellRefOutside = QStringLiteral("cell reference \"%1\" lies outside %2 rows and %3 columns.");
inline const QString RowNumberMalformed = QStringLiteral("row number \"%1\" is not a whole number.");
inline const QString CellTextTooLong = QStringLiteral("cell (%1, %2) holds more than %3 characters.");
inline const QString SharedStringTooLong = QStringLiteral("shared string %1 holds more than %2 characters.");
// .xls: refusals that are full sentences
inline const QString XlsEncrypted = QStringLiteral("It is protected by a password.");
inline const QString XlsNoWorkbookStream =
    QStringLiteral("It is a compound document without a workbook stream (not an Excel workbook).");
inline const QString XlsCharsetUnsupported = QStringLiteral("Its character set is not supported.");
inline const QString XlsFileTooLarge = WorkbookTooLarge.arg(QStringLiteral("the file has %1 bytes, more than %2."));
inline const QString XlsClaimedCellsTooMany = WorkbookTooLarge.arg(
    QStringLiteral("its sheets claim room for more than %1 cells together.").arg(XlsMaxClaimedCells));
inline const QString XlsAnswerTooLarge =
    WorkbookTooLarge.arg(QStringLiteral("its names and cells come to more than %1 bytes."));
inline const QString XlsReaderCannotStart = QStringLiteral("The .xls reader cannot be started: %1");
// .xls: what is damaged (each follows WorkbookDamaged)
inline const QString XlsNoCompoundHeader = QStringLiteral("the compound file header is missing.");
inline const QString XlsUnknownSectorSize = QStringLiteral("the compound file has an unknown sector size.");
inline const QString XlsSectorTableLoops = QStringLiteral("the compound file's sector table loops.");
inline const QString XlsSectorTableTooLong = QStringLiteral("the compound file's sector table is too long.");
inline const QString XlsSectorTablesBroken = QStringLiteral("the compound file's sector tables are broken.");
inline const QString XlsNoDirectory = QStringLiteral("the compound file has no directory.");
inline const QString XlsCompoundTruncated = QStringLiteral("the compound file is truncated.");
inline const QString XlsChainBroken = QStringLiteral("a stream's sector chain is broken.");
inline const QString XlsOutsideMiniStream = QStringLiteral("a stream lies outside the mini stream.");
inline const QString XlsStreamShort = QStringLiteral("a stream is shorter than its directory entry says.");
inline const QString XlsNoBeginRecord = QStringLiteral("the workbook stream does not begin with a workbook record.");
inline const QString XlsStreamTruncated = QStringLiteral("the workbook stream is truncated.");
inline const QString XlsSheetMisplaced = QStringLiteral("sheet \"%1\" does not start where the workbook says.");
inline const QString XlsSharedStart = QStringLiteral("two sheets start at the same place.");
inline const QString XlsSheetClaimTooLarge =
    QStringLiteral("sheet \"%1\" claims %2 rows and %3 columns, more than an .xls sheet holds.");
inline const QString XlsStringCountTooLarge =
    QStringLiteral("the shared strings table claims %1 strings, more than the file can hold.");
inline const QString XlsBadSharedStrings = QStringLiteral("the shared strings table is invalid.");
inline const QString XlsBadCharacter = QStringLiteral("a text holds an invalid character.");
inline const QString XlsSheetUnreadable = QStringLiteral("the sheet's records cannot be read.");
inline const QString XlsReaderCrashed = QStringLiteral("reading it stopped the .xls reader.");
inline const QString XlsReaderTimedOut = QStringLiteral("reading it took longer than %1 seconds.");
inline const QString XlsReaderOutOfMemory = QStringLiteral("reading it needs more than %1 MB of memory.");
inline const QString XlsAnswerMalformed = QStringLiteral("the .xls reader gave an answer that does not hold together.");
inline const QString ServerNoWorkbook = QStringLiteral("No workbook is open.");
inline const QString ServerIndexOutOfRange = QStringLiteral("Worksheet %1 does not exist; the workbook has %2.");
inline const QString ServerCellOutOfRange = QStringLiteral("Cell (%1, %2) lies outside the sheet.");
inline const QString ServerHasQuit = QStringLiteral("The spreadsheet server has quit.");
inline const QString ServerNotWritable = QStringLiteral("Only a new workbook can be changed.");
inline const QString ServerRowWritten =
    QStringLiteral("Row %1 is already written; rows of a new workbook are written in ascending order.");
inline const QString ServerRowNotReadable =
    QStringLiteral("Row %1 of a new workbook is written out and cannot be read back.");
inline const QString ServerNoHandOff = QStringLiteral("Nothing is set up to show a new workbook.");
inline const QString WorkbookSavedAt =
    QStringLiteral("The new workbook was saved as \"%1\". Open it with your spreadsheet program.");

// The address rule of the Internet standard (AddressParser): its limits in
// octets and why a line is not an address
constexpr int AddressMaxLocalPart = 64;
constexpr int AddressMaxDomain = 255;
constexpr int AddressMaxLength = 254;
constexpr int AddressMaxLabel = 63;
// Verdicts on international domains and on their labels that each worker
// keeps, one slot per hash of the name (a power of two; about 270 and 530
// bytes a slot).
constexpr std::size_t AddressCacheEntries = 16384;
inline const QString AddressEmptyLine = QStringLiteral("Empty line");
inline const QString AddressBlankAround = QStringLiteral("Blank before or after the address");
inline const QString AddressInvalidUtf8 = QStringLiteral("Not valid UTF-8 text");
inline const QString AddressNoAt = QStringLiteral("No \"@\"");
inline const QString AddressMoreThanOneAt = QStringLiteral("More than one \"@\"");
inline const QString AddressUnbalancedQuotes = QStringLiteral("Unbalanced quotes");
inline const QString AddressEmptyLocalPart = QStringLiteral("Nothing before the \"@\"");
inline const QString AddressBadLocalCharacter = QStringLiteral("Bad character before the \"@\"");
inline const QString AddressBadQuotedCharacter = QStringLiteral("Bad character in quotes");
inline const QString AddressBadLocalDot =
    QStringLiteral("Dot at the start or end of the part before the \"@\", or two dots in a row");
inline const QString AddressLocalPartTooLong =
    QStringLiteral("Part before the \"@\" longer than %1 bytes").arg(AddressMaxLocalPart);
inline const QString AddressEmptyDomain = QStringLiteral("Nothing after the \"@\"");
inline const QString AddressBadDomainCharacter = QStringLiteral("Bad character after the \"@\"");
inline const QString AddressBadDomainLabel =
    QStringLiteral("Bad domain label (letters, digits and inner hyphens, 1 to %1 per label)").arg(AddressMaxLabel);
inline const QString AddressBadInternationalDomain = QStringLiteral("Bad international domain name");
inline const QString AddressNoTopLevelDomain = QStringLiteral("No top-level domain");
inline const QString AddressNumericTopLevelDomain = QStringLiteral("Top-level domain of digits only");
inline const QString AddressDomainTooLong = QStringLiteral("Domain longer than %1 bytes").arg(AddressMaxDomain);
inline const QString AddressBadAddressLiteral = QStringLiteral("Bad address literal in brackets");
inline const QString AddressTooLong = QStringLiteral("Address longer than %1 bytes").arg(AddressMaxLength);

// The main window's commands: caption and hint of each command; its menu
// item's and its tool button's captions (with the access key after "&").
inline const QString ActImportFromTextCaption = QStringLiteral("Import From Text");
inline const QString ActImportFromTextHint = QStringLiteral("Import emails from text file");
inline const QString MenuImportFromText = QStringLiteral("&Import From Text");
inline const QString ActImportFromExcelCaption = QStringLiteral("Import From Excel");
inline const QString ActImportFromExcelHint = QStringLiteral("Import emails from excel file");
inline const QString MenuImportFromExcel = QStringLiteral("I&mport From Excel");
inline const QString ActFilterInvalidCaption = QStringLiteral("Filter Invalid Emails");
inline const QString ActFilterInvalidHint = QStringLiteral("Delete invalid emails");
inline const QString MenuFilterInvalid = QStringLiteral("&Filter Invalid Emails");
inline const QString ActFilterDuplicateCaption = QStringLiteral("Filter Duplicate Emails");
inline const QString ActFilterDuplicateHint = QStringLiteral("Delete duplicate emails");
inline const QString MenuFilterDuplicate = QStringLiteral("F&ilter Duplicate Emails");
inline const QString ToolFilterDuplicate = QStringLiteral("Fi&lter Duplicate Emails");
inline const QString ActExportToTextCaption = QStringLiteral("Export To Text");
inline const QString ActExportToTextHint = QStringLiteral("Export emails to text file");
inline const QString MenuExportToText = QStringLiteral("&Export To Text");
inline const QString ActExportToExcelCaption = QStringLiteral("Export To Excel");
inline const QString MenuExportToExcel = QStringLiteral("E&xport To Excel");
inline const QString ActHomePageCaption = QStringLiteral("Home Page");
inline const QString MenuHomePage = QStringLiteral("&Home Page");
inline const QString ActAboutCaption = QStringLiteral("About");
inline const QString ActAboutHint = QStringLiteral("About Us");
inline const QString MenuAbout = QStringLiteral("&About");
inline const QString ActExitCaption = QStringLiteral("Exit");
inline const QString ActExitHint = QStringLiteral("Exit");
inline const QString MenuExit = QStringLiteral("Exi&t");
inline const QString ActClearCaption = QStringLiteral("Clear");
inline const QString ActClearHint = QStringLiteral("Clear email list");
inline const QString MenuClear = QStringLiteral("&Clear");
inline const QString ActDeleteEmailsCaption = QStringLiteral("Delete Emails");
inline const QString MenuDeleteEmails = QStringLiteral("&Delete Emails...");
inline const QString ToolDeleteEmails = QStringLiteral("&Delete Emails");
inline const QString ActFilterMalformedCaption = QStringLiteral("Filter Malformed Emails");
inline const QString ActFilterMalformedHint =
    QStringLiteral("Delete lines that are not e-mail addresses by the Internet standard");
inline const QString MenuFilterMalformed = QStringLiteral("Filter &Malformed Emails");
inline const QString ActExtractEmailsCaption = QStringLiteral("Extract Emails");
inline const QString ActExtractEmailsHint = QStringLiteral("Keep only the e-mail addresses found in each line");
inline const QString MenuExtractEmails = QStringLiteral("&Extract Emails");
inline const QString ToolExtractEmails = QStringLiteral("Ex&tract Emails");
// The menus, the tool bar and the page of the main window.
inline const QString MenuFile = QStringLiteral("&File");
inline const QString MenuFilter = QStringLiteral("F&ilter");
inline const QString MenuHelp = QStringLiteral("&Help");
inline const QString ToolBarTitle = QStringLiteral("Tools");
inline const QString PageEmails = QStringLiteral("Emails");

// The other windows' titles, labels and buttons
inline const QString ButtonOK = QStringLiteral("OK");
inline const QString ButtonCancel = QStringLiteral("Cancel");
inline const QString ButtonClose = QStringLiteral("Close");
inline const QString AboutTitle = QStringLiteral("About");
inline const QString AboutHomePageLabel = QStringLiteral("Home Page:");
inline const QString AboutEmailLabel = QStringLiteral("Email:");
inline const QString DeleteEmailsTitle = QStringLiteral("Delete Emails");
inline const QString DeleteEmailsIncludes = QStringLiteral("If Email Address includes");
inline const QString DeleteEmailsExcludes = QStringLiteral("If Email Address excludes");
inline const QString PickerSheetLabel = QStringLiteral("Select Sheet");
inline const QString PickerColumnLabel = QStringLiteral("Select Column");
inline const QString PickerIgnoreFirstRow = QStringLiteral("Ignore the first row");
// The result window's title until a run names it.
inline const QString ResultWindowTitle = QStringLiteral("FmInvalidEmails");
// Between the counts of the notes under the result window's list.
inline const QString NoteCountSeparator = QStringLiteral("; ");
inline const QString ProgressTitle = QStringLiteral("Progress");
// An error that says nothing of itself.
inline const QString UnknownError = QStringLiteral("Unknown error");

// CSV files and Import From CSV
inline const QString ActImportFromCsvCaption = QStringLiteral("Import From CSV");
inline const QString ActImportFromCsvHint = QStringLiteral("Import emails from one column of a CSV file");
inline const QString MenuImportFromCsv = QStringLiteral("Import From CS&V");
inline const QString CsvFileFilter = QStringLiteral("CSV File(*.csv;*.tsv;*.txt) (*.csv *.tsv *.txt)");
inline const QString CsvFileDefaultSuffix = QStringLiteral("csv");
// %1 the full path, %2 the line (from 1), %3 the reason
inline const QString CsvCannotRead = QStringLiteral("Cannot read CSV file \"%1\". Line %2: %3");
inline const QString CsvUnclosedQuote = QStringLiteral("a quoted field begins here and never ends.");
inline const QString CsvBinary = QStringLiteral("it holds a NUL character, so it is a binary file, not text.");
inline const QString CsvFieldTooLong =
    QStringLiteral("a field is longer than %1 characters.").arg(SpreadsheetMaxCellChars);
inline const QString CsvTooManyFields = QStringLiteral("a row has more than %1 fields.").arg(SpreadsheetMaxColumns);
inline const QString CsvTooManyRows = QStringLiteral("the file has more than %1 rows.").arg(SpreadsheetMaxRows);
inline const QString CsvTooManyCells =
    QStringLiteral("the file has more than %1 cells with values.").arg(SpreadsheetMaxCells);

// Delete Emails Listed In File
inline const QString ActDeleteListedCaption = QStringLiteral("Delete Emails Listed In File");
inline const QString ActDeleteListedHint =
    QStringLiteral("Delete the emails that another list holds (unsubscribed, bounced)");
inline const QString MenuDeleteListed = QStringLiteral("Delete Emails &Listed In File...");
inline const QString ToolDeleteListed = QStringLiteral("Delete Emails &Listed In File");
inline const QString ListedFileFilter =
    QStringLiteral("List File(*.txt;*.csv;*.tsv;*.xlsx;*.xls) (*.txt *.csv *.tsv *.xlsx *.xls)");
inline const QString TitleListedEmails = QStringLiteral("Listed Emails");
// %1 the full path
inline const QString ListedFileEmpty = QStringLiteral("The list in file \"%1\" holds no emails.");

// Filter Dead Domains
inline const QString ActFilterDeadDomainsCaption = QStringLiteral("Filter Dead Domains");
inline const QString ActFilterDeadDomainsHint =
    QStringLiteral("Delete the addresses whose domain cannot receive mail (asks your DNS server)");
inline const QString MenuFilterDeadDomains = QStringLiteral("Filter Dead &Domains...");
inline const QString ToolFilterDeadDomains = QStringLiteral("Filter Dead D&omains");
inline const QString CheckingDomains = QStringLiteral("Checking Domains...");
inline const QString CountingDomains = QStringLiteral("Counting Domains...");
inline const QString TitleDeadDomains = QStringLiteral("Dead Domains");
// %1 the number of distinct domains, %2 the servers asked (one domain: %1 the servers)
inline const QString ConfirmDeadDomains =
    QStringLiteral("%1 distinct domains will be sent to your DNS server (%2) to ask whether they can receive "
                   "mail. Go on?");
inline const QString ConfirmDeadDomainsOne =
    QStringLiteral("1 distinct domain will be sent to your DNS server (%1) to ask whether it can receive mail. "
                   "Go on?");
inline const QString NoDomainsToCheck = QStringLiteral("The list holds no e-mail address whose domain can be asked.");
inline const QString NoDnsServerAnswered = QStringLiteral("No DNS server answered; no line was removed.");
inline const QString DomainDoesNotExist = QStringLiteral("Domain does not exist");
inline const QString DomainAcceptsNoMail = QStringLiteral("Domain accepts no mail");
inline const QString DomainHasNoMailServer = QStringLiteral("Domain has no mail server");
inline const QString DomainNotChecked = QStringLiteral("Could not check (kept)");
// %1 domains, %2 lines
inline const QString DomainsNotChecked = QStringLiteral("Could not check: %1 domains, %2 lines (kept)");
// The environment variable that names the DNS servers to ask instead of the
// system's, "address[:port]" separated by commas.
inline const QString DnsServerVariable = QStringLiteral("SORVANTA_DNS_SERVER");
// %1 the variable's value
inline const QString DnsServerVariableBad =
    QStringLiteral("SORVANTA_DNS_SERVER is \"%1\"; it must be address[:port], several separated by commas "
                   "(an IPv6 address with a port in brackets: [::1]:53).");
// %1 the resolver library's error
inline const QString DnsCannotStart = QStringLiteral("Cannot start the DNS resolver: %1.");
// How the domains are asked: questions at a time, the time a question waits
// for its answer (c-ares doubles it for its second try), and how long one run
// may ask at most; a domain not answered by then could not be checked.
inline constexpr int DnsQuestionsInFlight = 32;
inline constexpr int DnsQuestionTimeoutMs = 1500;
inline constexpr int DnsQuestionTries = 2;
inline constexpr int DnsRunDeadlineMs = 10 * 60 * 1000;

// Undo and Redo of the list's changes (the Edit menu)
inline const QString MenuEdit = QStringLiteral("&Edit");
inline const QString ActUndoCaption = QStringLiteral("Undo");
inline const QString ActUndoHint = QStringLiteral("Undo the last change of the list");
inline const QString MenuUndo = QStringLiteral("&Undo");
inline const QString ActRedoCaption = QStringLiteral("Redo");
inline const QString ActRedoHint = QStringLiteral("Redo the change undone last");
inline const QString MenuRedo = QStringLiteral("&Redo");

// Stop of a filter run, in the progress window; the result window's title
// then ends with this.
inline const QString BtnStopCaption = QStringLiteral("Stop");
inline const QString TitleStoppedSuffix = QStringLiteral(" (stopped)");

// Save... in the result window: the removed lines, or with their reasons
// as a tab-separated file with this header.
inline const QString BtnSaveCaption = QStringLiteral("Save...");
inline const QString BtnSaveHint = QStringLiteral("Save the removed lines to a file (Ctrl+S)");
inline const QString ResultTsvFilter = QStringLiteral("Tab-separated File(*.tsv) (*.tsv)");
inline const QString ResultTsvSuffix = QStringLiteral("tsv");
inline const QString ResultColumnLine = QStringLiteral("line");
inline const QString ResultColumnReason = QStringLiteral("reason");
// What a screen reader hears of the line at the caret in the result window.
inline const QString ResultReasonOfLine = QStringLiteral("Reason: %1");

// Check Addresses: the submenu of the Filter menu and its five commands
inline const QString MenuCheckAddresses = QStringLiteral("Check &Addresses");
inline const QString ActFilterRoleAccountsCaption = QStringLiteral("Filter Role Accounts");
inline const QString ActFilterRoleAccountsHint =
    QStringLiteral("Delete addresses of a function, not a person (info@, sales@, noreply@)");
inline const QString MenuFilterRoleAccounts = QStringLiteral("Filter &Role Accounts");
inline const QString ActFilterDisposableDomainsCaption = QStringLiteral("Filter Disposable Domains");
inline const QString ActFilterDisposableDomainsHint =
    QStringLiteral("Delete addresses at throwaway mail services");
inline const QString MenuFilterDisposableDomains = QStringLiteral("Filter &Disposable Domains");
inline const QString ActFilterLookalikeDomainsCaption = QStringLiteral("Filter Look-alike Domains");
inline const QString ActFilterLookalikeDomainsHint =
    QStringLiteral("Delete addresses whose domain imitates another with look-alike or invisible characters");
inline const QString MenuFilterLookalikeDomains = QStringLiteral("Filter &Look-alike Domains");
inline const QString ActFixDomainTyposCaption = QStringLiteral("Fix Domain Typos");
inline const QString ActFixDomainTyposHint =
    QStringLiteral("Correct misspelt domains of well-known mail providers (gmial.com, hotmail.con)");
inline const QString MenuFixDomainTypos = QStringLiteral("&Fix Domain Typos");
inline const QString ActFilterDuplicateMailboxesCaption = QStringLiteral("Filter Duplicate Mailboxes");
inline const QString ActFilterDuplicateMailboxesHint =
    QStringLiteral("Delete addresses that name the same mailbox as a later line");
inline const QString MenuFilterDuplicateMailboxes = QStringLiteral("Filter Duplicate &Mailboxes...");
inline const QString CheckingRoleAccounts = QStringLiteral("Checking Role Accounts...");
inline const QString CheckingDisposableDomains = QStringLiteral("Checking Disposable Domains...");
inline const QString CheckingLookalikeDomains = QStringLiteral("Checking Look-alike Domains...");
inline const QString FixingDomainTypos = QStringLiteral("Fixing Domain Typos...");
inline const QString CheckingDuplicateMailboxes = QStringLiteral("Checking Duplicate Mailboxes...");
inline const QString TitleRoleAccounts = QStringLiteral("Role Accounts");
inline const QString TitleDisposableDomains = QStringLiteral("Disposable Domains");
inline const QString TitleLookalikeDomains = QStringLiteral("Look-alike Domains");
inline const QString TitleFixedDomains = QStringLiteral("Fixed Domains");
inline const QString TitleDuplicateMailboxes = QStringLiteral("Duplicate Mailboxes");
// why a line went (%1 the role, the listed domain, the imitated domain, the new domain, the kept line from 1)
inline const QString NoteRoleAccount = QStringLiteral("Role account (%1)");
inline const QString NoteDisposableDomain = QStringLiteral("Disposable domain (%1)");
inline const QString NoteLooksLike = QStringLiteral("Looks like %1");
inline const QString NoteInvisibleCharacters = QStringLiteral("Invisible characters in the domain");
inline const QString NoteMixedScripts = QStringLiteral("Letters of several scripts in one label");
inline const QString NoteOtherScript = QStringLiteral("Letters of another script that look like Latin ones");
inline const QString NoteFixedDomain = QStringLiteral("\u2192 %1");
inline const QString NoteSameMailbox = QStringLiteral("Same mailbox as line %1");
// the small dialog before Filter Duplicate Mailboxes
inline const QString DuplicateMailboxesTitle = QStringLiteral("Filter Duplicate Mailboxes");
inline const QString DuplicateMailboxesText = QStringLiteral(
    "Lines that name the same mailbox go; the last of each group stays. Domains are compared in their "
    "international form (an A-label is its Unicode form, fullwidth letters are plain ones), the part before "
    "the \"@\" without regard to case or Unicode composition.");
inline const QString DuplicateMailboxesGmail =
    QStringLiteral("Also apply &Gmail's rules (googlemail.com is gmail.com; dots and a +tag before the \"@\" "
                   "do not count there)");
}  // namespace DataConst
