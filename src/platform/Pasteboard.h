#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QMimeData;

// The general clipboard as the windows see it: file URLs, quoted paths as text, our own
// private types, and a change counter that moves on every change, ours or another program's.
class Pasteboard : public QObject {
    Q_OBJECT
public:
    static Pasteboard& general();

    int changeCount() const { return count; }

    // Replaces the clipboard with these files (also as quoted paths in plain text);
    // returns the change count after the write.
    int writeFileUrls(const QList<QUrl>& urls);
    // Replaces the clipboard with `data` (ownership passes to the clipboard).
    int writeData(QMimeData* data);
    void clear();

    bool canReadFileUrls() const;
    QList<QUrl> readFileUrls() const;
    bool hasType(const QString& mimeType) const;
    QByteArray data(const QString& mimeType) const;

    // The text form of a path list: each path in double quotes, one per line, with the
    // characters a shell still reads inside double quotes escaped by a backslash.
    static QString quotedPaths(const QList<QUrl>& urls);

private:
    Pasteboard();
    void noteChange();

    int count = 0;
    bool writing = false;
};
