#include "platform/RegularFile.h"

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/NativePath.h"

std::optional<RegularFile> RegularFile::open(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    return open(nativePath(url));
}

std::optional<RegularFile> RegularFile::open(const QByteArray& path) {
    // A NUL ends the path for the kernel: what it would open is another file than the one named.
    if (path.isEmpty() || path.contains('\0')) return std::nullopt;
    // Opening without waiting: a FIFO named like a picture would otherwise hold the worker
    // until someone writes to it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return RegularFile(fd, facts);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd(other.fd), facts(other.facts) { other.fd = -1; }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        facts = other.facts;
        other.fd = -1;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd >= 0) ::close(fd);
}

QByteArray RegularFile::read(qint64 limit) {
    QByteArray bytes;
    qsizetype got = 0;
    while (got < limit) {
        // Room for the rest of what the file held when opened, a little more once that is read.
        if (got == bytes.size())
            bytes.resize(qsizetype(std::min<qint64>(limit, std::max<qint64>(facts.st_size, got + 16384))));
        const ssize_t part = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) break;
        got += part;
    }
    bytes.truncate(got);
    return bytes;
}

int RegularFile::release() {
    const int handed = fd;
    fd = -1;
    return handed;
}
