#include "platform/NameSearch.h"

#include <QFile>
#include <QSet>

#include "platform/Descriptor.h"
#include "platform/NativePath.h"
#include "platform/TypeInfo.h"
#include "platform/Volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

// The devices of the kernel's pseudo file systems mounted now. Their trees describe the running
// system, not files anyone looks for; /proc alone holds a folder per process, and walking it
// would search forever and find noise.
QSet<dev_t> pseudoFileSystemDevices() {
    QSet<dev_t> devices;
    if (const std::optional<QByteArray> table = Volumes::readMountTable())
        for (const Volumes::Mount& mount : Volumes::parseMountInfo(*table))
            if (Volumes::isPseudoFileSystem(mount.type)) devices.insert(makedev(mount.major, mount.minor));
    return devices;
}

struct Pending {
    // The open parent folder, closed when the last folder below it waiting to be walked has been
    // opened; none for the root.
    std::shared_ptr<Descriptor> parent;
    QByteArray path;
    QByteArray name;  // within the parent
};

// The blocks of combining diacritical marks; the marks of other scripts are letters' parts.
bool isCombiningDiacritic(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

QString comparable(const QString& text, Diacritics diacritics) {
    return diacritics == Diacritics::ignored ? withoutDiacritics(text) : text.normalized(QString::NormalizationForm_C);
}

}  // namespace

QString withoutDiacritics(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (!isCombiningDiacritic(c.unicode())) kept.append(c);
    return kept.normalized(QString::NormalizationForm_C);
}

Matcher::Matcher(const QString& text, Diacritics diacritics)
    : text(comparable(text, diacritics)), diacritics(diacritics), asciiText(isAscii(this->text)) {
    if (asciiText) asciiLower = this->text.toLatin1().toLower();
}

bool Matcher::matches(const QString& name) const {
    return comparable(name, diacritics).contains(text, Qt::CaseInsensitive);
}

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
    return matches(displayText(QByteArray::fromRawData(name, qsizetype(length))));
}

WalkOutcome walk(const QString& root, const Matcher& matcher, const WalkOptions& options,
                 const std::function<bool()>& cancelled, const std::function<void(const QByteArray& path)>& found) {
    return walk(QFile::encodeName(root), matcher, options, cancelled, found);
}

WalkOutcome walk(const QByteArray& root, const Matcher& matcher, const WalkOptions& options,
                 const std::function<bool()>& cancelled, const std::function<void(const QByteArray& path)>& found) {
    WalkOutcome outcome;
    const QSet<dev_t> pseudo = pseudoFileSystemDevices();
    QByteArray top = root;
    while (top.size() > 1 && top.endsWith('/')) top.chop(1);
    std::vector<Pending> pending;
    pending.push_back({nullptr, top, top});
    while (!pending.empty()) {
        Pending folder = std::move(pending.back());
        pending.pop_back();
        // The root may itself be a link to a folder (a tab keeps a link's own path); below it,
        // every folder is opened by its name in the parent already open, refusing links.
        const int fd = folder.parent
                           ? openat(folder.parent->get(), folder.name.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : open(folder.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder.parent.reset();
        if (fd < 0) {
            outcome.unavailable = true;
            continue;
        }
        auto self = std::make_shared<Descriptor>(fd);
        struct stat info {};
        if (fstat(fd, &info) == 0 && pseudo.contains(info.st_dev) && folder.path != top) continue;
        // The stream reads through a descriptor of its own, so `self` stays usable for the
        // folders found inside.
        const int readable = dup(fd);
        DirectoryStream stream(readable >= 0 ? fdopendir(readable) : nullptr);
        if (!stream.dir) {
            if (readable >= 0) close(readable);
            outcome.unavailable = true;
            continue;
        }
        const QByteArray prefix = folder.path == "/" ? folder.path : folder.path + '/';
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
                struct stat itemInfo {};
                directory = fstatat(fd, name, &itemInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(itemInfo.st_mode);
            }
            const size_t length = strlen(name);
            const bool match = matcher.matches(name, length);
            if (!match && !directory) continue;
            QByteArray path = prefix;
            path.append(name, qsizetype(length));
            if (match) found(path);
            if (directory && !TypeInfo::isPackageName(displayText(QByteArray::fromRawData(name, qsizetype(length)))))
                pending.push_back({self, std::move(path), QByteArray(name, qsizetype(length))});
        }
    }
    return outcome;
}

bool hasHiddenComponentBelow(const QByteArray& path, const QByteArray& root) {
    QByteArray base = root;
    while (base.size() > 1 && base.endsWith('/')) base.chop(1);
    if (base == "/") base.clear();
    QByteArray below = path;
    if (!base.isEmpty() && (path == base || path.startsWith(base + '/'))) below = path.mid(base.size());
    for (const QByteArray& part : below.split('/'))
        if (part.startsWith('.')) return true;
    return false;
}

}  // namespace NameSearch
