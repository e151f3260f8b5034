#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder tree for one test. Names ending in "/" become folders, the others
// small files (their own name as content); missing parent folders are made on the way.
class TestDir {
public:
    TestDir();
    explicit TestDir(const QStringList& names);

    void create(const QStringList& names) const;
    QString path() const;
    QString path(const QString& relative) const;
    bool isValid() const { return dir.isValid(); }

private:
    QTemporaryDir dir;
};

// Points HOME and the XDG folders at fresh private folders, so a test never touches the
// user's settings, trash or pins. TestMain does this once per process; a test that needs a
// clean slate calls it again.
QString usePrivateHome();

// Removes a tree by its native bytes, names that are not text included (which QTemporaryDir and
// QDir cannot name), never following a link; answers whether nothing of it is left.
bool removeTreeByBytes(const QByteArray& path);

// Gives this test process a temporary folder of its own (`prefix` and a random tail) inside the
// one it was given, so whatever a test leaves there goes with the process. Answers its path;
// empty when none could be made.
QByteArray usePrivateTemporaryFolder(const QByteArray& prefix);
