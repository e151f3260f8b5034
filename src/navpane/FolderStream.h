#pragma once

#include <QByteArray>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// An open directory stream for reading a folder's entries; closed on every way out.
class FolderStream {
public:
    explicit FolderStream(const QByteArray& path) {
        const int descriptor = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return;
        stream = fdopendir(descriptor);
        if (!stream) close(descriptor);
    }
    ~FolderStream() {
        if (stream) closedir(stream);
    }
    FolderStream(const FolderStream&) = delete;
    FolderStream& operator=(const FolderStream&) = delete;

    bool isOpen() const { return stream != nullptr; }
    int descriptor() const { return dirfd(stream); }
    // The next entry other than "." and "..", or null at the end.
    const dirent* next() {
        while (const dirent* item = readdir(stream)) {
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            return item;
        }
        return nullptr;
    }

private:
    DIR* stream = nullptr;
};
