#pragma once
// Opening a file the user picked, for reading. Only a regular file is read:
// a named pipe, a device or a socket would block the program or never end,
// and a folder holds no text. The file is opened first, without waiting on a
// pipe or device, and then looked at through what was opened, so that the
// file read is the file checked.

#include <QString>

namespace FileOpen {

// A read-only descriptor of `fileName`, open and blocking as usual, or -1 with
// `reason` set to what is wrong, in plain words without a final period (the
// system's own text when the file cannot be opened at all).
int OpenRegularFile(const QString &fileName, QString &reason);

}  // namespace FileOpen
