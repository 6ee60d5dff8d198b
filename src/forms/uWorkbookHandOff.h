#pragma once
// Hands a finished new workbook to the desktop: to LibreOffice as an untitled
// document where `soffice` is found, else as a template workbook (.xltx)
// through the desktop's default application (`xdg-open`); when nothing takes
// it, one information box tells the user where the file is.
//
// An opener takes the workbook when it is still running after a short while
// or has ended with status 0; one that cannot start, crashes or ends with
// another status ("no method available") passes it on to the next.

#include <QString>

// Starts the hand-off of the workbook at `workbookPath`; does not wait. The
// openers are left running when the program ends.
void HandWorkbookToDesktop(const QString &workbookPath);
// Installs HandWorkbookToDesktop as the spreadsheet server's hand-off.
void InstallDesktopWorkbookHandOff();
// How long an opener that is still running needs to count as having taken
// the workbook (tests shorten it).
void SetHandOffPatience(int milliseconds);
