#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDrag;
class QMimeData;

// Files on the clipboard, and whether the program that put them there cut them.
struct ClipboardFiles {
    QList<QUrl> urls;  // local files only, in the clipboard's order
    bool cut = false;  // a cut marker came with them (the desktop's forms, below)
};

// The general clipboard as the windows see it: file URLs, paths as text, our own
// private types, and a change counter that moves on every change, ours or another program's.
class Pasteboard : public QObject {
    Q_OBJECT
public:
    static Pasteboard& general();

    int changeCount() const { return count; }

    // Replaces the clipboard with these files in every form other file managers read: the URI
    // list, GNOME's list (with "copy" or "cut"), KDE's cut marker for a cut, and the bare paths
    // as plain text. Returns the change count after the write.
    int writeFileUrls(const QList<QUrl>& urls, bool cut = false);
    // Replaces the clipboard with `data` (ownership passes to the clipboard).
    int writeData(QMimeData* data);
    void clear();

    bool canReadFileUrls() const;
    QList<QUrl> readFileUrls() const;
    ClipboardFiles readFiles() const;
    // Whether the clipboard still holds what this program last wrote to it.
    bool holdsOwnWrite() const { return count == ownWriteCount; }
    bool hasType(const QString& mimeType) const;
    QByteArray data(const QString& mimeType) const;

    // The text form of a path list, one shell word a path, all on one line with a space between
    // them, which a shell takes literally as that many arguments and a terminal cannot act on:
    // each path in double quotes, with the characters a shell still reads
    // there escaped by a backslash, each ! in single quotes of its own between two double-quoted
    // runs, and each run of control characters or bytes that are not UTF-8 as $'...' escapes.
    static QString quotedPaths(const QList<QUrl>& urls);
    // The same for paths that are text and no local file (the phone's, named by whoever sent
    // its owner a file).
    static QString quotedPaths(const QStringList& paths);
    // The plain text of copied files, as GNOME's file manager writes it: the bare paths, one a
    // line, no line feed after the last. A path that text cannot carry as it is (bytes that are
    // not UTF-8, a control character such as a line feed) is written as its escaped URL.
    static QString plainPaths(const QList<QUrl>& urls);

    // The files of clipboard or drag data, read as the desktop's file managers write them: GNOME's
    // list first, then the URI list with KDE's cut marker. With `most`, the reading stops once it
    // has found that many files.
    static ClipboardFiles filesOf(const QMimeData* data, qsizetype most = -1);
    // GNOME's form: "copy" or "cut", then one URI a line.
    static QByteArray gnomeCopiedFiles(const QList<QUrl>& urls, bool cut);

private:
    Pasteboard();
    void noteChange();

    int count = 0;
    int ownWriteCount = -1;
    bool writing = false;
    // canReadFileUrls' last answer, kept while the clipboard has not changed, for a second at
    // most (a platform may not report every change): asking costs round trips to the display
    // server and to the program that owns the clipboard, and a window asks at every change of
    // its state, which a busy machine makes slow.
    mutable int answeredAt = -1;
    mutable QDeadlineTimer answerKept;
    mutable bool answer = false;
};

// A press becomes a drag once the pointer is 5 pixels from it, in a straight line (5 exactly is
// enough).
bool dragThresholdReached(QPointF from, QPointF to);

// Drag data that works for its receiver while the drag runs: runDrag() tells it when the drag
// starts and how it ended.
class DragLifetime {
public:
    virtual ~DragLifetime() = default;
    virtual void dragStarted() = 0;
    // `droppedOnAnotherProgram`: a window of another program took the drop; none of ours did.
    virtual void dragEnded(Qt::DropAction action, bool droppedOnAnotherProgram) = 0;
};

// Runs a drag session to its end and answers what the destination did (none when nobody took
// it). Data that is a DragLifetime hears of the start and the end. The platform's drag loop runs
// inside; tests put a runner of their own in its place to see what would have been dragged.
using DragRunner = std::function<Qt::DropAction(QDrag* drag, Qt::DropActions offered, Qt::DropAction preferred)>;
Qt::DropAction runDrag(QDrag* drag, Qt::DropActions offered, Qt::DropAction preferred);
// None: the platform's own drag loop again.
void setDragRunnerForTesting(DragRunner runner);
