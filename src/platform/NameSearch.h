#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Finding items by name below a folder, shared by the window's folder search and the
// whole-computer search when no index exists.
namespace NameSearch {

// Whether accents tell names apart: the file list's filter and the folder search hold "café"
// and "cafe" apart, the whole-computer search does not.
enum class Diacritics { distinguished, ignored };

// The text without its accents: decomposed, stripped of the combining diacritical marks, and
// composed again ("Café" gives "Cafe"). Other scripts' vowel signs and points stay.
QString withoutDiacritics(const QString& text);

// "Does this name contain the text?" ignoring case the way the file list's own filter does
// (Unicode case folding, so "ß" is not "ss"), and ignoring accents when asked. Both sides are
// compared in Unicode's composed form (NFC): when accents count, a name stored decomposed
// ("cafe" and a combining acute) is found by "café" and not by "cafe", while it is shown as
// stored.
class Matcher {
public:
    explicit Matcher(const QString& text, Diacritics diacritics = Diacritics::distinguished);
    bool matches(const QString& name) const;
    // A name straight from the directory, as the file system's bytes.
    bool matches(const char* name, size_t length) const;

private:
    QString text;
    Diacritics diacritics;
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
// native path of each item whose name the matcher accepts. Each folder is opened relative to its
// parent's open descriptor and never through a symbolic link, so a folder swapped for a link
// while the walk runs leads nowhere else; packages are results but are not entered, and mounts
// of the kernel's pseudo file systems (proc, sysfs, devtmpfs, cgroup and the like) below the
// root are skipped. `cancelled` is asked before every item; when it answers true the walk ends
// at once. Runs on the calling thread; call it off the main one.
WalkOutcome walk(const QByteArray& root, const Matcher& matcher, const WalkOptions& options,
                 const std::function<bool()>& cancelled, const std::function<void(const QByteArray& path)>& found);
WalkOutcome walk(const QString& root, const Matcher& matcher, const WalkOptions& options,
                 const std::function<bool()>& cancelled, const std::function<void(const QByteArray& path)>& found);

// Whether any component of `path` below `root` begins with "." (the root's own components,
// and those of its ancestors, do not count: searching inside ~/.config still finds things).
bool hasHiddenComponentBelow(const QByteArray& path, const QByteArray& root);

}  // namespace NameSearch
