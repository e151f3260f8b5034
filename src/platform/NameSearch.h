#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Finding items by name below a folder, shared by the window's folder search and the
// whole-computer search when no index exists.
namespace NameSearch {

// "Does this name contain the text?" ignoring case the way the file list's own filter does
// (Unicode case folding; accents are not folded, so "cafe" does not find "café").
class Matcher {
public:
    explicit Matcher(const QString& text);
    bool matches(const QString& name) const;
    // A name straight from the directory, in the file-name encoding of the system.
    bool matches(const char* name, size_t length) const;

private:
    QString text;
    QByteArray asciiLower;  // the text in lower case when it is plain ASCII, else empty
    bool asciiText = false;
};

struct WalkOptions {
    bool hidden = false;  // list and descend into items whose names begin with "."
};

struct WalkOutcome {
    bool cancelled = false;
    bool unavailable = false;  // some folder could not be read (the root included)
};

// Walks every level below `root` (the root itself is no result) and calls `found` with the full
// path of each item whose name the matcher accepts. Symbolic links are never followed below the
// root, and packages are results but are not entered. `cancelled` is asked before every item;
// when it answers true the walk ends at once. Runs on the calling thread; call it off the main one.
WalkOutcome walk(const QString& root, const Matcher& matcher, const WalkOptions& options,
                 const std::function<bool()>& cancelled, const std::function<void(const QString& path)>& found);

// Whether any component of `path` below `root` begins with "." (the root's own components,
// and those of its ancestors, do not count: searching inside ~/.config still finds things).
bool hasHiddenComponentBelow(const QString& path, const QString& root);

}  // namespace NameSearch
