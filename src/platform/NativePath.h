#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include "wire/Utf8Text.h"

// A local item's URL carries the item's path exactly as the file system stores it. Linux names
// are bytes, not text: a name that is not valid UTF-8 keeps its bytes as percent-encoding in
// the URL (shown with the replacement character), so two such names never collapse into one
// and every system call reaches the item that was listed. Every file-system call takes its path
// from nativePath(); every listed item gets its URL from urlFromNativePath().

// The URL of a local path given as the file system's bytes. For a path that is valid UTF-8 this
// equals QUrl::fromLocalFile of the decoded text.
QUrl urlFromNativePath(const QByteArray& path);

// The file system's bytes of a local URL's path; empty for a URL that is not a local file.
QByteArray nativePath(const QUrl& url);

// The URL of `name` (native bytes, one component) inside the local folder `folder`.
QUrl childURL(const QUrl& folder, const QByteArray& name);

// The native bytes of the last component of a local URL ("" for the root).
QByteArray nativeName(const QUrl& url);

// A text that names a local URL's path without loss, for keys and comparisons: the path itself
// when it is valid UTF-8, else the URL's escaped path behind a NUL, which no path can hold.
// QUrl::path() shows every byte that is not UTF-8 as U+FFFD, so "\xff-dir" and "\xfe-dir" would
// read alike there. Other URLs give their path.
QString pathKey(const QUrl& url);

// The length of the well-formed UTF-8 sequence starting at `at`, or 0 when the byte there does
// not begin one (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF).
int utf8SequenceLength(const QByteArray& bytes, qsizetype at);

// The code point of a well-formed sequence of `length` bytes.
char32_t codePoint(const char* bytes, int length);

// UTF-8 to text keeping every character (see wire/Utf8Text.h).
using wire::textFromUtf8;

// Text for showing a native path or name: valid UTF-8 as text, other bytes as U+FFFD.
QString displayText(const QByteArray& bytes);

// The native bytes of a name that a person edited as text, starting from displayText(original):
// the start and the end of the text that still read as they did keep original's bytes, and only
// what was typed in between becomes UTF-8. So a name that is not UTF-8 keeps every byte the
// person did not touch, and a name typed whole is written as UTF-8.
QByteArray editedNativeName(const QByteArray& original, const QString& edited);

// The longest prefix of `text` of at most `bytes` bytes that ends between two characters: a
// UTF-8 sequence is never split, nor a letter from its accents, unless not even the first
// character fits, which is then cut between its code points; in bytes that are not UTF-8, a
// byte that does not begin a whole sequence counts as a character of its own.
QByteArray characterPrefix(const QByteArray& text, qsizetype bytes);

// Makes the URLs of many items of one folder, as childURL() would, without taking the folder's
// path apart again for each of them (a listing makes one per item).
class ChildURLs {
public:
    explicit ChildURLs(const QUrl& folder);
    QUrl operator()(const char* name, qsizetype length) const;

private:
    QString prefix;  // the folder's path as URL text, ending in "/"
};
