#include "IoFloor.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

namespace IoFloor {

qint64 readWhole(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    // Fresh memory, as a loader must have, of the kind that costs least to fault in: on some
    // virtual machines a 4 KiB page fault costs tens of microseconds, a 2 MiB one little more.
    const std::size_t size = std::max<std::size_t>(std::size_t(info.st_size), 1);
    void *buffer =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED) {
        ::close(fd);
        return -1;
    }
    ::madvise(buffer, size, MADV_HUGEPAGE);
    qint64 done = 0;
    while (done < info.st_size) {
        const ssize_t got =
            ::read(fd, static_cast<char *>(buffer) + done, std::size_t(info.st_size - done));
        if (got <= 0)
            break;
        done += got;
    }
    ::munmap(buffer, size);
    ::close(fd);
    return done;
}

QString writeWhole(const QString &path, const std::string &bytes, bool sync)
{
    // A new file, as the converter's save file is: truncating one still being written back to
    // the disk can wait for it.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return lastError();
    // One write() carries it all; the loop only covers a short write.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            const QString error = lastError();
            ::close(fd);
            return error;
        }
        done += std::size_t(written);
    }
    if (sync && ::fdatasync(fd) != 0) {
        const QString error = lastError();
        ::close(fd);
        return error;
    }
    return ::close(fd) == 0 ? QString() : lastError();
}

} // namespace IoFloor
