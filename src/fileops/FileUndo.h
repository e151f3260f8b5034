#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// What a reversal that runs in the background tells its window: how far it has come (0 to 1,
// read on the main thread while it runs) and the items it brought back or moved, by path (read
// once it has ended), so the window takes in just those rows.
struct UndoProgress {
    std::atomic<double> fraction{0};
    QList<QByteArray> changed;
};

// An item an undo could not take back: its name as the user knows it (none where the error is a
// sentence that names it), why, and where it is left, which the alert tells.
struct LeftBehind {
    QString name;
    QString error;
    QByteArray folder;     // the folder that holds it now
    bool inTrash = false;  // that folder is a Trash's
};

// The alert text of an undo that left items behind: the failures, one line for each reason as a
// batch's alert has them, then where the items are ("Left in the Trash: …", "Left in …").
QString leftBehindText(const QList<LeftBehind>& left);

// Takes back each of `items` in turn with `takeBack`, which answers what it left behind when
// it could not, and goes on: `items` keeps only those, and the answer is the text that names
// them (none when every item came back).
template <typename Item, typename TakeBack>
std::optional<QString> takeBackEach(QList<Item>& items, TakeBack takeBack) {
    QList<Item> kept;
    QList<LeftBehind> left;
    for (Item& item : items)
        if (std::optional<LeftBehind> failed = takeBack(std::as_const(item))) {
            left.append(std::move(*failed));
            kept.append(std::move(item));
        }
    items = std::move(kept);
    if (left.isEmpty()) return std::nullopt;
    return leftBehindText(left);
}

// The reversal of the last file operation of a window; an error text when it fails. It takes back
// every item it can, goes on past one it cannot, and keeps only those it could not: its error
// text names them and where they are, and a second run tries them alone. Most are quick and run
// on the main thread when Undo is chosen. One that touches nothing but files and may take long
// (putting back a hundred thousand items from the Trash) runs in the background instead, while
// the window answers and its progress bar follows.
class FileUndo {
public:
    using Reversal = std::function<std::optional<QString>()>;
    using LongReversal = std::function<std::optional<QString>(UndoProgress&)>;

    template <typename Function>
        requires std::is_invocable_r_v<std::optional<QString>, Function>
    FileUndo(Function reversal) : reversal(std::move(reversal)) {}

    static FileUndo inBackground(LongReversal reversal) {
        FileUndo undo(Reversal{});
        undo.longReversal = std::move(reversal);
        return undo;
    }

    bool runsInBackground() const { return bool(longReversal); }
    // On the main thread, or (runsInBackground) on a thread of the pool.
    std::optional<QString> run() const { return reversal(); }
    std::optional<QString> run(UndoProgress& progress) const { return longReversal(progress); }

    // Whether `other` is this very undo (or a copy of it): the slot may have been given another
    // operation's undo while this one ran.
    bool sameAs(const FileUndo& other) const { return identity == other.identity; }

private:
    Reversal reversal;
    LongReversal longReversal;
    std::shared_ptr<const char> identity = std::make_shared<const char>();
};
