#pragma once

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

#include "platform/Error.h"
#include "platform/ItemIdentity.h"

using FileResult = std::optional<Error>;

namespace WorkRecord {
struct Item;
}

// Removal, each entry point named by what it may remove. None follows a symbolic link (a link is
// removed, not its target), enters a folder something is mounted on (another volume or a bind
// mount) or removes a file bound over by a mount: the rest goes, and the error names the item
// left in place. In a folder others may write to, another user can give any name to another item
// between two calls: each acts through a descriptor of the folder that holds the item, on the item
// of the identity it was given, and leaves whatever else it finds under the name. Where others
// may rename what that folder holds (one they may write to, another user's, or a sticky one
// another user owns), the item is first renamed into a private work folder of this user's beside
// it (see CopyWorkItems::makeFolderIn), and only the item that arrived there, when it is the one
// given, is removed there, where nobody else can reach it by name: anything else is put back, and
// so is whatever of the item is left in place. There nothing is ever removed by its name: where
// no work folder can be made (a full volume) or the rename is refused (the name held, for that
// moment, an item this user may not move), the item stays and the error says why.

// Removes items for one command (a Permanently Delete, the end of a batch of copies), with one
// work folder in each folder it removes from where one is needed, removed again when it ends.
class Remover {
public:
    // With `confirmedAt` (when the user was asked), a folder inside a chosen item that was put
    // there or changed since (its status change time, see ChangeMark) stays with what it holds,
    // and the error names it: the user confirmed the item as it was then.
    explicit Remover(std::optional<ChangeMark> confirmedAt = std::nullopt);
    ~Remover();
    Remover(const Remover&) = delete;
    Remover& operator=(const Remover&) = delete;

    // The item the user chose (Permanently Delete) and everything inside it, while `path` still
    // names that item (`chosen`, compared as holdsChosenItem does). When the name holds another
    // item by now, nothing goes, and the error says so, naming it. Refuses the protected
    // locations (see protectedLocationError). With `partly`, set when it failed after some of what
    // the item held went.
    FileResult removeChosenItem(const QByteArray& path, const ItemIdentity& chosen, bool* partly = nullptr);

    // For the copy engine (CopyBatch), inside the open folder `folder`:

    // A copy placed under `name` and taken back, where others may have put their own items inside
    // it once it was placed: only while the name still holds `placed`, and inside it only the
    // items the copy made (`made`, sorted), of this user's; the rest stays, with the folders that
    // hold it.
    FileResult takeBackPlacedCopy(int folder, const QByteArray& name, const ItemIdentity& placed,
                                  const std::vector<ItemIdentity>& made);

    // The source of a move whose copy has its new name: only while `name` still holds the item
    // staged (`staged`), and inside it only the items the copy read (`copied`, sorted), files only
    // as they were copied (the same modification time). Anything else stays where it is, with the
    // folders that hold it, and the error names it: another user's file put inside meanwhile, a
    // file written since it was copied, or another item under the source's name.
    FileResult removeMovedSource(int folder, const QByteArray& name, const ItemIdentity& staged,
                                 const std::vector<ItemVersion>& copied);

    // An item a move within its file system renames out of the open folder `folder`: where others
    // may rename what that folder holds, the item under `name` is first renamed into the work
    // folder beside it, where it keeps its name and nobody else can reach it, and is kept there
    // only when it is `expected`, the item the move examined; anything else the rename took is
    // put back, and the error is ESTALE. The move then renames it on from there, so it never
    // takes another user's item out of the folder, nor looks at the name it went to again to
    // learn what it moved. None, with the work folder in `work` and the item as it arrived in
    // `arrived`; or, where nobody else may rename what `folder` holds, none with -1 in `work`,
    // nothing done: the move renames the item from where it is. Where no work folder can be
    // made (a full volume) or the rename is refused, the item stays and the error says why. A
    // sweep after a kill puts what the work folder holds back under its name.
    FileResult takeOutMovedItem(int folder, const QByteArray& name, const ItemIdentity& expected, int& work,
                                ItemVersion& arrived);
    // Puts what takeOutMovedItem took out back under `name` in `folder`, where the move could not
    // place it; where that name is taken by now, it stays in the work folder and the error says
    // where.
    FileResult putBackMovedItem(int folder, const QByteArray& name);

private:
    std::optional<ChangeMark> confirmedAt;
    std::unique_ptr<struct RemovalPlaces> places;  // the work folders made, by the folder they are in
};

// The same, each for a single item, with a Remover of its own.
FileResult removeChosenItem(const QByteArray& path, const ItemIdentity& chosen,
                            std::optional<ChangeMark> confirmedAt = std::nullopt);
FileResult takeBackPlacedCopy(int folder, const QByteArray& name, const ItemIdentity& placed,
                              const std::vector<ItemIdentity>& made);
FileResult removeMovedSource(int folder, const QByteArray& name, const ItemIdentity& staged,
                             const std::vector<ItemVersion>& copied);

// A removal's work folder (WorkRecord::Kind::removal) that a sweep proved to be the leftover of an
// ended process, at `path`, of the identity `made`: the chosen item it was removing (`recorded`'s
// `removing`) goes as that removal would have taken it, the moment of the question applied to
// what changed before the item arrived in the work folder (what the removal itself changed, the
// folders it noted it was emptying and whatever changed after that arrival, goes on); whatever
// else is in it (another item the rename took in its place, what the moment keeps of the chosen
// one) goes back under its own name into the folder the work folder is in, or stays in the work
// folder where that name is taken by now. The work folder goes once it is empty; the error names
// what stays. `leftInPlace`, when given, receives the error that names the first item the removal
// left in the chosen one, which went back with it. A move's work folder (`recorded`'s `moving`)
// keeps nothing: the item the move was taking out goes back too, and `movedBack`, when given,
// receives its name once it has.
FileResult clearRemovalWorkFolder(const QByteArray& path, const ItemIdentity& made, const WorkRecord::Item& recorded,
                                  std::optional<Error>* leftInPlace = nullptr, QByteArray* movedBack = nullptr);

// A work item this program made, noted as `made` when it was made (one a sweep proved by this
// user's record to be an ended process's leftover): only while `path` still names that item
// (ESTALE else). Its folders may carry a copied original's read-only permissions by then and get
// write permission back. Only what this user owns goes or is made writable: whatever another user
// put inside stays, with the folders that hold it, and the error says so.
FileResult removeProvenWorkItem(const QByteArray& path, const ItemIdentity& made);

// An item of the program's own in a place nobody else can write to (its private temporary
// folders, the user's own caches), by its path: nobody else can put another item there. Refuses
// the protected locations.
FileResult removePrivateItem(const QByteArray& path);

// What a copy made under `name` in its private work folder `folder`, which nobody else can enter:
// everything of this user's, as removeProvenWorkItem removes it.
FileResult removeWhatTheCopyMade(int folder, const QByteArray& name);

// The one way an empty item goes: `name` of the open folder `folder`, while it is the item
// `identity` and empty (a folder, which rmdir(2) removes only while it holds nothing, or an empty
// file); with `ownOnly`, only one of this user's. 0, or the error: ESTALE when the name holds
// another item, ENOTEMPTY when the item holds something. In a folder others may write to,
// whoever could put another empty item under the name between the check and the removal could as
// well have removed it.
int removeEmptyItem(int folder, const QByteArray& name, const ItemIdentity& identity, bool ownOnly = true);

// Whether the items of the open folder `folder` are removed where they are, needing no room on
// their volume: nobody else may rename what it holds (one only this user may write to, or a sticky
// one of this user's or the system's), so no work folder is made there.
bool removedInPlace(int folder);

// For tests: from now on `hook` runs each time a removal (or a move) is about to rename an item
// into its work folder, once the item has been found under its name (it may change names there, for a test of
// another user acting at that moment); nullptr clears it.
void injectBeforeTakingIn(void (*hook)());
// Likewise, `hook` runs each time that rename has been done, before what arrived is examined (it
// may block there, for a test that kills the process at that moment).
void injectAfterTakingIn(void (*hook)());
// Likewise, `hook` runs each time a removal is about to empty a folder inside the item it was
// given, before anything in it goes (it may kill the process there, for a test of a removal
// killed halfway).
void injectBeforeEmptyingFolder(void (*hook)());
