#pragma once

#include <QByteArray>

// Where a shown folder is after its watch said it moved, went or left with its volume.
struct FolderWhereabouts {
    enum class Kind {
        atItsPath,  // its path names a folder: the same one, or one made anew there
        moved,      // the same folder (device and inode) is found under `path`
        gone,       // neither: `path` is the nearest folder above it that exists
    };
    Kind kind = Kind::atItsPath;
    QByteArray path;
    // For `moved`: the folder whose rename moved it (itself or one above it), before and after.
    QByteArray renamedFrom, renamedTo;
};

// `path` (absolute, native bytes) as it reads after the folder `from` was renamed `to`: the
// same path when it lies neither at nor below `from`.
QByteArray pathAfterRename(const QByteArray& path, const QByteArray& from, const QByteArray& to);

// Looks for the folder that was at `path` (absolute, native bytes), known by `device` and
// `inode`: at its path, then renamed in the nearest folder above that still exists (a rename of
// the folder or of a folder above it keeps the rest of its path), else gone. A folder moved
// elsewhere counts as gone. Reads that one folder above and nothing more. Touches no widget.
FolderWhereabouts findFolderAgain(const QByteArray& path, quint64 device, quint64 inode);
