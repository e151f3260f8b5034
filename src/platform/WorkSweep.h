#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

// The one sweep of the work items that ended processes left behind (see WorkRecord.h): the
// unfinished copies of CopyWorkItems and their placeholders, the work folders of removals
// (Removal.h), the work folders of PrivateFolders and phonewire's hidden downloads. It removes an item only when this user's record says a
// process made it, the item at that path proves to be the one made (WorkRecord::presenceOf) or
// holds nothing at all, its name is one the program gives its work items (a placeholder's is a
// real one: it goes only while it is the empty placeholder made), it is no protected location
// (protectedLocationError), and its maker has provably ended; whatever else carries a work
// item's name stays. The records it reads are compacted as it goes; a record that does not read
// exactly as one, or one in a record folder that is not this user's own and private
// (WorkRecord::openFolder), makes it remove nothing. A removal's work folder is emptied as
// clearRemovalWorkFolder says: only the item the user chose goes (of a move's, nothing: what a
// killed move was taking out goes back where it was). It holds the user's items, so
// its record is dropped only once it is cleared: one no longer where it was made is looked for
// by its identity (another user may have renamed it, or the folder it is in), and kept recorded
// until it is found.
namespace WorkSweep {

// What a sweep tells the user, by the command whose work folder it was: a deletion's, or a
// move's (one that took its item out of a folder others may rename in).
struct Told {
    QStringList deletions;
    QStringList moves;

    bool isEmpty() const { return deletions.isEmpty() && moves.isEmpty(); }
};

// Removes the items that qualify and whose path `inScope` accepts; answers the paths removed.
// Blocks for the removals: call it off the main thread. With `told`, it receives a sentence for
// each of the user's items that a removal's work folder still holds (its name taken meanwhile, or
// the work folder not found where it was made: its record stays, and later sweeps look again),
// each once, one for what a removal it finished left in the chosen item, and one for the item of
// a killed move it put back.
QList<QByteArray> removeEnded(const std::function<bool(const QByteArray& path)>& inScope, Told* told = nullptr);

}  // namespace WorkSweep
