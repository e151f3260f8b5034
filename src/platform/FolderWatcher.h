#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Watches one folder for items appearing, disappearing or being renamed in it.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    FolderWatcher(const QString& path, std::function<void()> changed);
    ~FolderWatcher() override;

private:
    QString path;
    std::function<void()> changed;
};
