#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "app/ExternalOpenRequests.h"

class Explorer;
class QAction;
class QMenu;
class QTimer;

// The application's delegate: finishes the launch, owns the open main windows and decides
// whether the process may end. Every way of quitting (the quit command, closing the last
// window, the session manager logging out) asks `applicationShouldTerminate` first.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { now, cancel };

    // One request of another program (or of our own command line) to open items.
    struct ExternalRequest {
        QList<QUrl> urls;
        bool reveal = false;
        bool properties = false;  // also open the Properties of the items once they are shown
        // Made when the request came, for a request of the session bus (its folders count against
        // the folders that may wait); else made when the request opens.
        std::optional<ExternalOpenPlan> plan;
        // Said in the status line once the request is shown: what of it was left out.
        QString notice;
        // Some of its folders were already waiting and took its selection there.
        bool joinedWaiting = false;
    };

    AppDelegate();
    ~AppDelegate() override;  // closes nothing: it only frees the windows still listed

    // The open main windows in the order they were added; the list owns them.
    QList<Explorer*> windows;
    QPointer<QObject> modalKeyMonitor;
    bool didFinishLaunching = false;
    QList<ExternalRequest> pendingExternalRequests;
    QPointer<QTimer> externalRequestRetry;

    // The application's delegate, or none before `install` (as in tests that build windows alone).
    static AppDelegate* shared();
    // Makes this the application's delegate: the application stops quitting by itself when its
    // last window closes, and quit requests from Qt and the session manager come here.
    void install();

    void installModalShortcuts();
    void applicationDidFinishLaunching();
    // The program's own icon, carried inside it, so a window run from the build folder shows it
    // too; installed, the same picture sits in the desktop's icon theme.
    static QIcon applicationIcon();
    Explorer* newWindow();
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    TerminateReply applicationShouldTerminate();

    // The menu bar: built once by makeMenu(); every main window shows the same menus above its
    // tabs (or the desktop shows them in its global menu bar). The items' shortcuts are Ctrl+key
    // (shown) and Meta+key.
    QList<QMenu*> menus;
    // The items with a key, made with the menus (which are filled only as each first opens) and
    // carried by every main window, so that their keys work from the start.
    QList<QAction*> menuKeys;
    void makeMenu();
    void showMenuBar(Explorer* window);
    // The Edit items (tag 0 Cut, 1 Copy, 2 Paste, 3 Select All, 4 Undo File Operation): the
    // text field being edited takes them, else the file commands of the key main window.
    void routeEdit(int tag);
    void showAbout();
    void showDefaultBrowserSettings();

    // A quit request: asks applicationShouldTerminate and ends the event loop when it agrees.
    // Answers whether the quit goes ahead.
    bool terminate();
    // A window has closed: it leaves the list (every entry that is this very window), and when
    // it was the last one the application quits unless the last-window rule says otherwise.
    // Keeps a new window in the list until it closes.
    void adopt(Explorer* window);
    void windowClosed(Explorer* window);

    // Requests of other programs to open folders and files (our own command line, a second start
    // of the program, the desktop's file-manager service): queued until the launch has finished,
    // while a modal window is up and while an earlier request is still opening, then opened in
    // arrival order.
    void receiveExternalURLs(const QList<QUrl>& urls, bool reveal = false, bool properties = false);
    // A request of a program on the session bus, opened on a later turn. Any program may ask, and
    // as often as it likes, so what waits is bounded, not each request: at most
    // `maximumWaitingExternalFolders` folders wait to open at any time, and a request that would
    // make more wait is refused with the sentence to answer it with. A request to show items of a
    // folder that already waits replaces the selection that folder opens with.
    std::optional<QString> takeBusRequest(const QList<QUrl>& urls, bool reveal, bool properties,
                                          const QString& notice = {});
    static constexpr int maximumWaitingExternalFolders = 100;
    // Whether requests are queued or a plan is still opening.
    bool externalRequestsWaiting() const;
    void drainExternalRequests();
    // Shows each folder of the plan in a tab that already shows it, else in a new tab of the key
    // window, else in a new window, with the requested items selected. Without `activate` the
    // windows stay where they are and nothing is said about missing items. `done` gets the window
    // that showed the last folder, if any, once the plan is open.
    // Any program on the session bus can ask, so one plan opens at most `maximumExternalFolders`
    // folders (the status line says that the others were not opened), and they open one after
    // another within the time a turn of the event loop may spend on requests, so the windows
    // keep answering meanwhile. The first folder opens before this returns.
    void openExternalPlan(const ExternalOpenPlan& plan, bool activate = true,
                          std::function<void(Explorer*)> done = {});
    static constexpr int maximumExternalFolders = 100;
    // The time one turn of the event loop spends on requests of other programs (opening folders,
    // looking at what the session bus asked), so a flood of them never stalls the windows:
    // whatever is left waits for the next turn. True while the current turn has time left; the
    // first call of a turn starts its clock. One folder or one request is never split.
    bool externalTurnLeft();
    static constexpr int externalTurnMilliseconds = 16;
    // The user started the program again without naming anything: the first open window comes
    // forward, or a new one opens.
    void applicationShouldHandleReopen();
    // How long a request waits for a modal window to close before it looks again.
    int externalRequestRetryInterval = 250;

Q_SIGNALS:
    // The quit is going ahead; the event loop ends right after.
    void willTerminate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ExternalPlanOpening {
        ExternalOpenPlan plan;
        bool activate = true;
        std::function<void(Explorer*)> done;
        qsizetype next = 0;   // the next folder of the plan to open
        qsizetype count = 0;  // how many of its folders open
        QString notice;
        bool joinedWaiting = false;
        QPointer<Explorer> target;
        QPointer<Explorer> lastUsed;
        // The tab showing each folder identity when the plan began: the first candidate's
        // leftmost such tab. Worked out once per tab, not once per tab and folder.
        QHash<QString, std::pair<QPointer<Explorer>, QUuid>> shownBy;
    };
    // The plan being opened, from its first folder to its last.
    std::unique_ptr<ExternalPlanOpening> openingPlan;
    // Opens the plan's first folder (or reports a plan that has none) now, the rest on later calls
    // of openNextExternalFolder.
    void startExternalPlan(ExternalRequest request, bool activate = true, std::function<void(Explorer*)> done = {});
    void openNextExternalFolder();
    void finishExternalPlan();
    qsizetype waitingExternalFolders() const;
    void scheduleExternalWork();
    bool externalWorkScheduled = false;
    bool drainingExternalRequests = false;
    QElapsedTimer externalTurn;
    bool externalTurnOpen = false;
    bool anyWindowBusy() const;
    bool terminating = false;
};
