#include "common/uFileOpen.h"

#include "common/uDataConst.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOpen {

namespace {

// The system's text for an error, without the blanks and periods some systems put at its end.
QString SystemReason(int error)
{
    QString text = qt_error_string(error);
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u'.' || text[end - 1].isSpace()))
        --end;
    return text.left(end);
}

QString KindReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return SystemReason(EISDIR);
    if (S_ISFIFO(mode))
        return DataConst::FileIsPipe;
    if (S_ISSOCK(mode))
        return DataConst::FileIsSocket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return DataConst::FileIsDevice;
    return DataConst::FileNotRegular;
}

}  // namespace

int OpenRegularFile(const QString &fileName, QString &reason)
{
    const QByteArray name = QFile::encodeName(fileName);
    if (name.isEmpty()) {
        reason = SystemReason(ENOENT);
        return -1;
    }
    // O_NONBLOCK: opening a pipe without a writer, or some devices, would otherwise wait for good.
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        // A socket cannot be opened at all; say what it is rather than "No such device or address".
        reason = error == ENXIO && ::stat(name.constData(), &st) == 0 ? KindReason(st.st_mode) : SystemReason(error);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = SystemReason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = KindReason(st.st_mode);
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace FileOpen
