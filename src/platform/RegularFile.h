#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

#include <sys/stat.h>

// A local regular file opened for reading; anything else (a folder, a FIFO, a device, a missing
// file, a URL that is no local file, a path holding a NUL) is refused without blocking. Closed
// with the object.
class RegularFile {
public:
    static std::optional<RegularFile> open(const QUrl& url);
    static std::optional<RegularFile> open(const QByteArray& path);  // a native path
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int descriptor() const { return fd; }
    // What follows the current offset, until `limit` bytes or the end of the file.
    QByteArray read(qint64 limit);
    const struct stat& status() const { return facts; }
    // Hands the descriptor over (to a QFile that closes it).
    int release();

private:
    RegularFile(int fd, const struct stat& facts) : fd(fd), facts(facts) {}
    int fd = -1;
    struct stat facts {};
};
