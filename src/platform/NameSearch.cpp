#include "platform/NameSearch.h"

#include <QFile>

#include "platform/TypeInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace NameSearch {

namespace {

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Closes the directory stream on every way out of a folder's loop.
struct DirectoryStream {
    DIR* dir = nullptr;
    explicit DirectoryStream(DIR* dir) : dir(dir) {}
    ~DirectoryStream() {
        if (dir) closedir(dir);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
};

}  // namespace

Matcher::Matcher(const QString& text) : text(text), asciiText(isAscii(text)) {
    if (asciiText) asciiLower = text.toLatin1().toLower();
}

bool Matcher::matches(const QString& name) const { return name.contains(text, Qt::CaseInsensitive); }

bool Matcher::matches(const char* name, size_t length) const {
    if (asciiText) {
        bool plain = true;
        for (size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(name[i]) >= 0x80) {
                plain = false;
                break;
            }
        // Some characters outside ASCII fold onto ASCII letters (the Kelvin sign onto "k"), so
        // only a name that is ASCII throughout takes the byte-wise road.
        if (plain) {
            const size_t needle = size_t(asciiLower.size());
            if (needle == 0) return true;
            if (needle > length) return false;
            const char* lower = asciiLower.constData();
            for (size_t start = 0; start + needle <= length; ++start) {
                size_t k = 0;
                while (k < needle && lowerAscii(name[start + k]) == lower[k]) ++k;
                if (k == needle) return true;
            }
            return false;
        }
    }
    return matches(QFile::decodeName(QByteArray::fromRawData(name, qsizetype(length))));
}

WalkOutcome walk(const QString& root, const Matcher& matcher, const WalkOptions& options,
                 const std::function<bool()>& cancelled, const std::function<void(const QString& path)>& found) {
    WalkOutcome outcome;
    std::vector<QByteArray> pending;
    QByteArray top = QFile::encodeName(root);
    while (top.size() > 1 && top.endsWith('/')) top.chop(1);
    pending.push_back(top);
    bool first = true;
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        // The root may itself be a link to a folder (a tab keeps a link's own path); below it,
        // O_NOFOLLOW keeps a folder swapped for a link between the listing and the open out.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (first ? 0 : O_NOFOLLOW);
        first = false;
        const int fd = open(folder.constData(), flags);
        if (fd < 0) {
            outcome.unavailable = true;
            continue;
        }
        DirectoryStream stream(fdopendir(fd));
        if (!stream.dir) {
            close(fd);
            outcome.unavailable = true;
            continue;
        }
        const QByteArray prefix = folder == "/" ? folder : folder + '/';
        for (;;) {
            errno = 0;
            const dirent* item = readdir(stream.dir);
            if (!item) {
                if (errno != 0) outcome.unavailable = true;
                break;
            }
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (cancelled && cancelled()) {
                outcome.cancelled = true;
                return outcome;
            }
            if (!options.hidden && name[0] == '.') continue;
            bool directory = item->d_type == DT_DIR;
            if (item->d_type == DT_UNKNOWN) {
                struct stat info {};
                directory = fstatat(dirfd(stream.dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            const size_t length = strlen(name);
            const bool match = matcher.matches(name, length);
            if (!match && !directory) continue;
            QByteArray path = prefix;
            path.append(name, qsizetype(length));
            if (match) found(QFile::decodeName(path));
            if (directory && !TypeInfo::isPackageName(QFile::decodeName(QByteArray::fromRawData(name, qsizetype(length)))))
                pending.push_back(std::move(path));
        }
    }
    return outcome;
}

bool hasHiddenComponentBelow(const QString& path, const QString& root) {
    QString below = path;
    QString base = root;
    while (base.size() > 1 && base.endsWith('/')) base.chop(1);
    if (base == QLatin1String("/")) base.clear();
    if (!base.isEmpty() && (path == base || path.startsWith(base + '/'))) below = path.mid(base.size());
    const QStringList parts = below.split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part.startsWith('.')) return true;
    return false;
}

}  // namespace NameSearch
