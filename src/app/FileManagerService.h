#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

class AppDelegate;

// The desktop's file-manager service, org.freedesktop.FileManager1 on the session bus, served
// while no other file manager holds the name: other programs' "show in folder" then reaches
// our windows. Only local file URIs are taken.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManagerService(AppDelegate* delegate, QObject* parent = nullptr);

    // Takes the name on `bus` when it is free; false when another program has it (or no bus).
    bool registerOn(QDBusConnection bus);

    // The most items of one call that are looked at; the rest are left out, which is said on
    // standard error. Any program on the bus may call, and every item is looked up on disk and
    // may be selected: thousands of separate rows take the selection model seconds.
    static constexpr int maximumItems = 1000;

public Q_SLOTS:
    // Opens the folders.
    void ShowFolders(const QStringList& uris, const QString& startupId);
    // Shows each item selected in its folder.
    void ShowItems(const QStringList& uris, const QString& startupId);
    // Shows each item selected in its folder and opens the Properties of the items.
    void ShowItemProperties(const QStringList& uris, const QString& startupId);

private:
    AppDelegate* delegate;
};
