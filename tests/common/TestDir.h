#pragma once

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
