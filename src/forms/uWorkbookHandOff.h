#pragma once
// Hands a finished new workbook to the desktop: to LibreOffice as an untitled
// document where `soffice` is found, else as a template workbook (.xltx)
// through the desktop's default application; when nothing takes it, an
// information box tells the user where the file is.

#include <QString>

// Shows the workbook at `workbookPath` as described above. Does not wait.
void HandWorkbookToDesktop(const QString &workbookPath);
// Installs HandWorkbookToDesktop as the spreadsheet server's hand-off.
void InstallDesktopWorkbookHandOff();
