#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>

class AppDelegate;

// The desktop's file-manager service, org.freedesktop.FileManager1 on the session bus, served
// while no other file manager holds the name: other programs' "show in folder" then reaches
// our windows. Only local file URIs are taken.
class FileManagerService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManagerService(AppDelegate* delegate, QObject* parent = nullptr);

    // Takes the name on `bus` when it is free; false when another program has it (or no bus).
    bool registerOn(QDBusConnection bus);

    // The most items of one call that are looked at; the rest are left out, which the status line
    // of the window that shows the call says (and standard error). Any program on the bus may
    // call, and every item is looked up on disk and may be selected: thousands of separate rows
    // take the selection model seconds.
    static constexpr int maximumItems = 1000;
    // Calls are answered once they have been looked at, on later turns of the event loop and
    // within the time a turn may spend on requests (AppDelegate::externalTurnLeft), never behind
    // a folder that opens or an alert. At most this many wait to be looked at; more are refused
    // at once.
    static constexpr int maximumWaitingCalls = 100;

public Q_SLOTS:
    // Opens the folders.
    void ShowFolders(const QStringList& uris, const QString& startupId);
    // Shows each item selected in its folder.
    void ShowItems(const QStringList& uris, const QString& startupId);
    // Shows each item selected in its folder and opens the Properties of the items.
    void ShowItemProperties(const QStringList& uris, const QString& startupId);

private:
    struct Call {
        bool reveal = false;
        bool properties = false;
        QStringList uris;
        QDBusMessage message;  // the call to answer, when it came over the bus
        QDBusConnection connection{QString()};
    };
    void take(bool reveal, bool properties, const QStringList& uris);
    void serveCalls();

    AppDelegate* delegate;
    QList<Call> calls;
    bool serving = false;
};
