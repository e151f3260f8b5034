/*
 * Weighs the items of a transfer and measures how much of that weight has arrived. The constructor
 * walks the sources once and fixes the item list and the total; fraction() then examines the
 * destinations anew on each call and changes neither. The static weightOf() functions take a
 * separate route: they walk through open folder descriptors and return a sum without building a
 * list. Both routes count a regular file as its size, at least 1, and other items as 1.
 */
#include "fileops/TransferProgressSnapshot.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace {

namespace fs = std::filesystem;

fs::path localPath(const QUrl& url) { return fs::path(nativePath(url).toStdString()); }

QUrl urlOf(const fs::path& path) { return urlFromNativePath(QByteArray::fromStdString(path.native())); }

// The item itself, never a link's target.
bool examine(const fs::path& path, struct stat& facts) { return ::lstat(path.c_str(), &facts) == 0; }

void addItem(QList<TransferProgressSnapshot::Item>& items, const fs::path& source, const fs::path& destination) {
    struct stat facts {};
    // An item that cannot be examined is not listed, so it adds nothing to the total.
    if (!examine(source, facts)) return;
    const bool regular = S_ISREG(facts.st_mode);
    const qint64 weight = regular ? std::max<qint64>(1, facts.st_size) : 1;
    items.append({urlOf(destination), weight, regular});
}

// Adds up an item and its contents by calling itself for each child, relative to the open folder.
// A folder holding a 10-byte file, an empty file and a link weighs 1 + 10 + 1 + 1 = 13. The
// children are passed no identity, so only the top item's is noted.
qint64 weightAt(int folder, const char* name, bool knownOther, std::optional<ItemIdentity>* identity = nullptr) {
    if (knownOther) return 1;
    // The item as the command takes it, birth included, in the one call.
    struct statx examined {};
    // An item that cannot be examined weighs 0 and leaves the identity unset, whereas a folder
    // that is examined but cannot be opened still weighs 1.
    if (identityFactsAt(folder, name, 0, examined) != 0) return 0;
    if (identity) *identity = identityOf(examined);
    struct stat facts {};
    plainFacts(examined, facts);
    if (const std::optional<qint64> known = TransferProgressSnapshot::weightOfExamined(facts)) return *known;
    qint64 weight = 1;
    // If a link or a file has taken the folder's place since it was examined, these flags make the
    // open fail rather than lead the walk elsewhere.
    const int descriptor = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return weight;
    // On success the stream owns the descriptor and closedir() closes it; only on failure must it
    // be closed by hand.
    DIR* stream = ::fdopendir(descriptor);
    if (!stream) {
        ::close(descriptor);
        return weight;
    }
    while (const dirent* item = ::readdir(stream)) {
        const char* child = item->d_name;
        // "." and ".." must be skipped, or the walk would enter the same folder again and climb
        // out of it.
        if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0'))) continue;
        // Links and special files weigh one whatever they are: no stat needed.
        const bool other = item->d_type != DT_UNKNOWN && item->d_type != DT_REG && item->d_type != DT_DIR;
        weight = addSizes(weight, weightAt(dirfd(stream), child, other));
    }
    ::closedir(stream);
    return weight;
}

}  // namespace

std::optional<qint64> TransferProgressSnapshot::weightOfExamined(const struct stat& facts) {
    if (S_ISREG(facts.st_mode)) return std::max<qint64>(1, facts.st_size);
    if (!S_ISDIR(facts.st_mode)) return 1;
    return std::nullopt;
}

qint64 TransferProgressSnapshot::weightOf(const QByteArray& source) {
    return weightAt(AT_FDCWD, source.constData(), false);
}

qint64 TransferProgressSnapshot::weightOf(int folder, const QByteArray& name, std::optional<ItemIdentity>& identity) {
    return weightAt(folder, name.constData(), false, &identity);
}

TransferProgressSnapshot::TransferProgressSnapshot(const QList<QPair<QUrl, QUrl>>& jobs) {
    for (const auto& [sourceURL, destinationURL] : jobs) {
        const fs::path source = localPath(sourceURL);
        const fs::path destination = localPath(destinationURL);
        addItem(itemList, source, destination);
        struct stat facts {};
        if (!examine(source, facts) || !S_ISDIR(facts.st_mode)) continue;
        // Every descendant, hidden items and the insides of packages included; links to
        // folders are items of their own and are not followed.
        std::error_code error;
        fs::recursive_directory_iterator walk(source, fs::directory_options::skip_permission_denied, error);
        if (error) continue;
        for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            if (error) break;
            // For source /a/pics and destination /b/pics 2, the item /a/pics/x/1.jpg is expected
            // at /b/pics 2/x/1.jpg.
            const fs::path relative = walk->path().lexically_relative(source);
            addItem(itemList, walk->path(), destination / relative);
        }
    }
    qint64 sum = 0;
    for (const Item& item : itemList) sum = addSizes(sum, item.weight);
    // At least 1, so that fraction() can divide even when nothing was listed.
    totalWeight = std::max<qint64>(1, sum);
}

double TransferProgressSnapshot::fraction() const {
    qint64 present = 0;
    for (const Item& item : itemList) {
        struct stat facts {};
        if (!examine(localPath(item.destination), facts)) continue;
        const qint64 amount = item.regular ? std::max<qint64>(1, facts.st_size) : 1;
        // Capped at the planned weight, so one item cannot stand in for another: of 100 planned
        // bytes, 40 present count as 40 and 150 as 100.
        present = addSizes(present, std::min(amount, item.weight));
    }
    return std::min(0.99, double(present) / double(totalWeight));
}
