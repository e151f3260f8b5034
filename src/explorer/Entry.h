#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <optional>

#include "platform/FileSystem.h"

struct PhoneItem;

// One row of a file list: an item of a local folder, a search result or an item of a phone
// folder. Every field is fixed when the row is made; rows are compared by URL, never whole.
struct Entry {
    QUrl url;
    bool directory = false;
    bool package = false;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created;
    std::optional<QDateTime> added;
    QString kind;
    // A symbolic link (its target may be gone): the other fields describe the target when there is one.
    bool symlink = false;
    // The item is there but its facts could not be read (its folder may be read but not
    // searched): `directory` and `symlink` are what the folder records, its size and dates are
    // unknown rather than zero or missing.
    bool factsUnknown = false;
    // The item's identity (of the target, for a link) and its number of names: rows of one item
    // under other names are found by it. Zero when unknown.
    quint64 device = 0;
    quint64 inode = 0;
    uint links = 0;
    // A link's own identity, which a command on its row acts on. Zero when unknown or no link.
    quint64 linkDevice = 0;
    quint64 linkInode = 0;
    // The whole identity of the item the row stands for (a link's row: the link), owner, type
    // and birth included: a command acts only on that item. Zero numbers when unknown.
    ItemIdentity identity;
    // A hash of the item's name as the file system stores it (see nameKeyOf), set by the
    // listings of a local folder: a folder's rows are searched for a few names by it, which
    // reads no URL. Zero when not set.
    std::size_t nameKey = 0;

    Entry() = default;
    // The row of a local item, from one stat of it; an item that cannot be examined gives a
    // plain "File" of size 0. Safe on any thread.
    explicit Entry(const QUrl& url);
    // The row of a local item from facts already read (a folder listing reads them with its
    // own single stat per item); none gives the plain "File" of size 0.
    Entry(const QUrl& url, const std::optional<FileFacts>& facts);
    // The same with the item's name as shown, when the caller has it at hand already.
    Entry(const QUrl& url, const std::optional<FileFacts>& facts, const QString& shownName);
    // The row of a phone item; touches neither the phone nor the disk.
    explicit Entry(const PhoneItem& phone);

    // The name as shown: a name that is not UTF-8 shows U+FFFD where its bytes do not read.
    QString name() const;
    // The path as text, for showing; a system call takes nativePath(url) instead.
    QString path() const { return url.toLocalFile(); }
};

// Every member moves as its bytes do: a folder's rows shift by a memory move when some come or go.
Q_DECLARE_TYPEINFO(Entry, Q_RELOCATABLE_TYPE);

// The nameKey of an item named `name` (as the file system stores it); never zero.
std::size_t nameKeyOf(QByteArrayView name);

// Sums entry sizes without wrapping past the largest signed 64-bit value.
qint64 totalSize(const QList<Entry>& entries);

// The rows' URLs, in their order.
QList<QUrl> urlsOf(const QList<Entry>& entries);
