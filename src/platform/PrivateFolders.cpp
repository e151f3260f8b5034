/*
 * Creates private work folders and clears away those left by ended processes. make picks a fresh
 * name and passes it to makeAt, which notes the name, creates the folder, then completes the note
 * through an open descriptor; removeAbandoned sweeps by that same record.
 */
#include "platform/PrivateFolders.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/WorkRecord.h"
#include "platform/WorkSweep.h"

namespace PrivateFolders {

namespace {

QByteArray temporaryFolder() { return QFile::encodeName(fm.temporaryDirectory()); }

}  // namespace

Made make(const QByteArray& prefix) {
    const QByteArray path =
        temporaryFolder() + '/' + prefix + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    if (FileResult failed = makeAt(path)) return {{}, *failed};
    return {path, std::nullopt};
}

// Noted before it is made, so that no kill leaves one unrecorded.
FileResult makeAt(const QByteArray& path) {
    if (!WorkRecord::noteMaking(path)) return systemError(EEXIST);
    if (::mkdir(path.constData(), 0700) != 0) {
        // Kept at once, since noteFinished may change errno.
        const int error = errno;
        WorkRecord::noteFinished(path);
        return systemError(error);
    }
    // O_NOFOLLOW makes the open fail if a link has taken the name since mkdir, so no link's target
    // is recorded.
    const Descriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        const int error = errno;
        (void)::rmdir(path.constData());
        WorkRecord::noteFinished(path);
        return systemError(error);
    }
    WorkRecord::noteMade(path, folder.get());
    return std::nullopt;
}

QList<QByteArray> removeAbandoned(const QByteArray& folder) {
    // Only direct children match: sweeping /tmp takes /tmp/a but leaves /tmp/a/b, whose parent is
    // /tmp/a.
    const QByteArray parent = standardizedNativePath(folder.isEmpty() ? temporaryFolder() : folder);
    return WorkSweep::removeEnded([&parent](const QByteArray& path) {
        return standardizedNativePath(parentPath(path)) == parent;
    });
}

}  // namespace PrivateFolders
