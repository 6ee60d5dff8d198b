/*
 * One mutex-guarded slot passes a closed workbook from one server instance to the next, and stat()
 * results decide whether its file is still the same.
 */
#include "spreadsheet/uWorkbookCache.h"

#include <QFile>

#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex KeptLock;
TCachedWorkbook Kept;

}  // namespace

TFileStamp FileStampOf(const QString &fileName)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    TFileStamp stamp;
    stamp.Valid = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    // Seconds and nanoseconds join in one number: 5 s and 20 ns give 5000000020.
    stamp.Modified = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.Changed = (long long)st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

void KeepClosedWorkbook(TCachedWorkbook book)
{
    if (!book.Stamp.Valid || !book.Reader)
        return;
    // Declared before the lock, as locals are destroyed in reverse order.
    TCachedWorkbook previous;
    std::lock_guard lock(KeptLock);
    previous = std::move(Kept);  // freed after the lock is released
    Kept = std::move(book);
}

TCachedWorkbook TakeKeptWorkbook(const QString &fileName, const TFileStamp &stamp, bool csv)
{
    TCachedWorkbook taken;
    {
        std::lock_guard lock(KeptLock);
        taken = std::move(Kept);
        // The move empties the pointers but leaves Stamp, SheetIndex and Csv as they were; this
        // resets them too.
        Kept = TCachedWorkbook();
    }
    if (!stamp.Valid || taken.FileName != fileName || !(taken.Stamp == stamp) || taken.Csv != csv)
        return {};  // `taken` is freed here, outside the lock
    return taken;
}
