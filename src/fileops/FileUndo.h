#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/Error.h"

// What a reversal that runs in the background tells its window: how far it has come (0 to 1,
// read on the main thread while it runs) and the items it brought back or moved, by path (read
// once it has ended), so the window takes in just those rows.
struct UndoProgress {
    std::atomic<double> fraction{0};
    QList<QByteArray> changed;
    // The items it moved back, from where to where, in order: the pins of moved folders follow
    // them, once for the whole undo.
    QList<std::pair<QUrl, QUrl>> moved;
};

// An item an undo could not take back: its name as the user knows it (none where the error is a
// sentence that names it), why, and where it is left, which the alert tells.
struct LeftBehind {
    QString name;
    QString error;
    QByteArray folder;     // the folder that holds it now
    bool inTrash = false;  // that folder is a Trash's
    // Nothing is left of it to take back (removed, or renamed away): it drops out of the undo.
    bool gone = false;
    // Where a new item holds the name it would take back (the path it would take): the alert
    // says which item that is, and where.
    QByteArray taken;
    QString newcomer;  // what that item is: "file", "folder", "link" or "item"
    // Where the folder it came from is no longer there: that folder's path, told once for all
    // the items that came from it.
    QByteArray folderNoLongerThere;
    // Where it is in a volume's Trash that cannot be reached now: the volume's top folder, told
    // once for all the items in it.
    QByteArray trashOn;

    // An item an undo leaves in `folder` for a reason the sentence `refusal` gives, naming it.
    static LeftBehind refused(const QString& refusal, const QByteArray& folder);
    // An item an undo finds no longer there, by its last path component.
    static LeftBehind noLongerThere(const QByteArray& name);
    // An item left in `folder` because a new item holds the name `wanted` it would take back.
    static LeftBehind nameTaken(const QByteArray& wanted, const QByteArray& folder, bool inTrash = false);
    // An item `name` left in `folder` because the folder it came from is no longer at `gone`.
    static LeftBehind folderGone(const QByteArray& name, const QByteArray& gone, const QByteArray& folder,
                                 bool inTrash = false);
    // An item `name` left in the Trash folder `folder` on the volume whose top is `volumeTop`,
    // which cannot be reached now.
    static LeftBehind trashUnreachable(const QByteArray& name, const QByteArray& volumeTop, const QByteArray& folder);
    // An item `name` left in `folder` for `error`: a sentence of ours names the item itself, the
    // system's bare words get its name in front of them.
    static LeftBehind failed(const QByteArray& name, const Error& error, const QByteArray& folder, bool inTrash = false);
    // An item an undo could not take back from `path` (to `wanted`, where it puts the item back
    // under a name) for `error`, as the disk stands now: no longer there when nothing is at `path`;
    // its name taken when `error` says that `wanted` is taken; else failed().
    static LeftBehind at(const QByteArray& path, const Error& error, const QByteArray& wanted = {});
};

// The alert text of an undo that left items behind: the failures, one line for each reason as a
// batch's alert has them, a sentence for each folder where new items hold the names, for each
// folder the items came from that is no longer there and for each volume whose Trash cannot be
// reached, then where the items are ("Left in the Trash: …", "Left in …"), and last one line for
// the items that are no longer there.
QString leftBehindText(const QList<LeftBehind>& left);

// What a run of an undo came to: what to tell, whether it took anything back, and whether
// anything is left for another Undo to try (else the slot empties).
struct UndoResult {
    std::optional<QString> alert;
    bool tookBack = true;
    bool nothingLeft = true;

    UndoResult() = default;
    UndoResult(std::nullopt_t) {}
    // A reversal of one step: it failed with `failure`, took nothing back and is tried whole again.
    UndoResult(std::optional<QString> failure) : alert(std::move(failure)), tookBack(!alert), nothingLeft(!alert) {}
    // A reversal of one item that left it behind as `left` says.
    static UndoResult leaving(const LeftBehind& left);
};

// Takes back each of `items` in turn with `takeBack`, which answers what it left behind when
// it could not, and goes on: `items` keeps only those still to take back (not those no longer
// there), and the result's alert names every one left (none when every item came back).
template <typename Item, typename TakeBack>
UndoResult takeBackEach(QList<Item>& items, TakeBack takeBack) {
    QList<Item> kept;
    QList<LeftBehind> left;
    qsizetype taken = 0;
    for (Item& item : items) {
        std::optional<LeftBehind> failed = takeBack(std::as_const(item));
        if (!failed) {
            ++taken;
            continue;
        }
        if (!failed->gone) kept.append(std::move(item));
        left.append(std::move(*failed));
    }
    items = std::move(kept);
    UndoResult result;
    result.tookBack = taken > 0;
    result.nothingLeft = items.isEmpty();
    if (!left.isEmpty()) result.alert = leftBehindText(left);
    return result;
}

// The reversal of the last file operation of a window. It takes back every item it can, goes on
// past one it cannot, and keeps only those it could not: its alert names them and where they
// are, and a second run tries them alone; an item no longer there drops out, and once nothing is
// left to try, the slot empties. Most are quick and run on the main thread when Undo is chosen.
// One that touches nothing but files and may take long (putting back a hundred thousand items
// from the Trash) runs in the background instead, while the window answers and its progress bar
// follows.
class FileUndo {
public:
    using Reversal = std::function<UndoResult()>;
    using LongReversal = std::function<UndoResult(UndoProgress&)>;

    template <typename Function>
        requires std::is_invocable_r_v<UndoResult, Function>
    FileUndo(Function reversal) : reversal(std::move(reversal)) {}

    static FileUndo inBackground(LongReversal reversal) {
        FileUndo undo(Reversal{});
        undo.longReversal = std::move(reversal);
        return undo;
    }

    bool runsInBackground() const { return bool(longReversal); }
    // On the main thread, or (runsInBackground) on a thread of the pool.
    UndoResult run() const { return reversal(); }
    UndoResult run(UndoProgress& progress) const { return longReversal(progress); }

    // Whether `other` is this very undo (or a copy of it): the slot may have been given another
    // operation's undo while this one ran.
    bool sameAs(const FileUndo& other) const { return identity == other.identity; }

private:
    Reversal reversal;
    LongReversal longReversal;
    std::shared_ptr<const char> identity = std::make_shared<const char>();
};
