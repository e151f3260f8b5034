#include "explorer/FolderListing.h"

#include <QFile>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/NameSearch.h"
#include "platform/NativePath.h"
#include "platform/TypeInfo.h"

namespace {

// Owns an open directory stream so every return path closes it.
class DirectoryStream {
public:
    explicit DirectoryStream(int descriptor) : stream(descriptor >= 0 ? fdopendir(descriptor) : nullptr) {
        if (descriptor >= 0 && !stream) close(descriptor);
    }
    ~DirectoryStream() {
        if (stream) closedir(stream);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    DIR* get() const { return stream; }

private:
    DIR* stream;
};

bool isLink(int folder, const char* name, unsigned char type) {
    if (type == DT_LNK) return true;
    if (type != DT_UNKNOWN) return false;
    struct stat info {};
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

Error readError(int code, const QUrl& folder) {
    const QByteArray last = nativeName(folder);
    const QString name = displayText(last.isEmpty() ? nativePath(folder) : last);
    QString message;
    switch (code) {
    case EACCES:
    case EPERM:
        message = QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be opened because you don\u2019t have permission to view it.").arg(name);
        break;
    case ENOENT:
        message = QStringLiteral("The folder \u201C%1\u201D doesn\u2019t exist.").arg(name);
        break;
    case ENOTDIR:
        message = QStringLiteral("\u201C%1\u201D is not a folder.").arg(name);
        break;
    default:
        message = QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be opened: %2.").arg(name, QString::fromLocal8Bit(strerror(code)));
    }
    return Error::make(QStringLiteral("posix"), code, message);
}

}  // namespace

FolderListing readFolder(const QString& path, bool showHidden, const QString& filter) {
    return readFolder(urlFromNativePath(QFile::encodeName(path)), showHidden, filter);
}

FolderListing readFolder(const QUrl& folderURL, bool showHidden, const QString& filter) {
    FolderListing listing;
    const int descriptor = open(nativePath(folderURL).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        listing.error = readError(errno, folderURL);
        return listing;
    }
    DirectoryStream directory(descriptor);
    if (!directory.get()) {
        listing.error = readError(errno, folderURL);
        return listing;
    }
    const int folder = dirfd(directory.get());
    const NameSearch::Matcher matcher(filter);
    // The names first, in one buffer: reading the directory is quick, and the stat and row of
    // each item can then be made on several threads at once.
    QByteArray names;
    std::vector<std::pair<qsizetype, qsizetype>> kept;  // where each name starts, and its length
    std::vector<unsigned char> types;                   // the directory's record of each item's type
    errno = 0;
    while (const dirent* item = readdir(directory.get())) {
        const char* raw = item->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
        if (raw[0] == '.' && !showHidden) continue;
        const qsizetype length = qsizetype(strlen(raw));
        // The filter runs before the stat, so a narrow search of a huge folder stats little.
        if (!filter.isEmpty() && !matcher.matches(raw, size_t(length))) continue;
        kept.emplace_back(names.size(), length);
        types.push_back(item->d_type);
        names.append(raw, length + 1);  // with its NUL, for the stat
        errno = 0;
    }
    if (errno != 0) {
        // A read that broke off midway would show a silently partial folder; report it instead.
        listing.error = readError(errno, folderURL);
        return listing;
    }

    const qsizetype count = qsizetype(kept.size());
    listing.entries.resize(count);
    Entry* rows = listing.entries.data();
    const ChildURLs child(folderURL);
    constexpr qsizetype partSize = 512;
    Dispatch::concurrentPerform((count + partSize - 1) / partSize, [&](qsizetype part) {
        const qsizetype end = std::min(count, (part + 1) * partSize);
        for (qsizetype i = part * partSize; i < end; ++i) {
            const char* raw = names.constData() + kept[size_t(i)].first;
            const qsizetype length = kept[size_t(i)].second;
            std::optional<FileFacts> facts = fm.factsAt(folder, raw);
            // The stat follows links; the directory's own record tells which items are links (a
            // file system that leaves the type out costs one more stat).
            if (facts && !facts->symlink) facts->symlink = isLink(folder, raw, types[size_t(i)]);
            rows[i] = Entry(child(raw, length), facts, displayText(QByteArray::fromRawData(raw, length)));
        }
    });
    return listing;
}

void prepareKinds(const QUrl& folder) {
    const int descriptor = open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DirectoryStream directory(descriptor);
    if (!directory.get()) return;
    int left = 4096;
    while (const dirent* item = readdir(directory.get())) {
        if (item->d_type == DT_DIR || item->d_name[0] == '.') continue;
        (void)TypeInfo::kindForFile(displayText(QByteArray(item->d_name)));
        if (--left == 0) return;
    }
}
