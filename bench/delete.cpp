// Permanently Delete of 100,000 small files against `rm -rf` of the same files, made anew before
// each run (not timed) and flushed with `sync`; best of three alternating rounds. Each twice: in a
// folder only its owner may write to, where the items are removed where they are, and in one its
// group may write to (mode 2770), where each is first renamed into a private work folder beside
// it.
//
// The removal alone: a folder of 100 folders of 1,000 files of 1 KiB through the removal the
// command uses (a Remover given the moment of the question).
//
// Many folders chosen: 2,000 folders, each holding a folder with a file of 1 KiB, chosen as 2,000
// items and removed as the command removes them (removeChosenItems), against `rm -rf` given the
// 2,000 folders.
//
// The window: a window (on an X server of its own under Xvfb when it is installed, else
// offscreen) on a folder of 100,000 files of 1 KiB, twice: every row selected with Ctrl+A in the
// folder shown, and the folder as one item from the folder that holds it; then Shift+Delete, its
// question answered "Delete permanently". Timed from the key until the window is idle and shows
// the items gone, with the longest time its event loop went without a turn meanwhile (a timer
// asks for one every millisecond), beside the bare threads' longest stall (see bench_trash).
//
// Prints one line per figure; the last lines are the largest ratio of our time to rm's, and the
// window's longest stall.
//
//   bench_delete [folder-to-work-in [number-of-files [removal|folders|window]]]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "platform/Dialogs.h"
#include "platform/ChosenItemsRemoval.h"
#include "platform/ItemIdentity.h"
#include "platform/NativePath.h"
#include "platform/Removal.h"

#include "OffscreenBench.h"
#include "WindowTiming.h"

namespace {

// `count` files of 1 KiB in `root`, in folders of `perFolder` (all in `root` itself without).
void makeTree(const QByteArray& root, int count, int perFolder = 0) {
    const QByteArray block(1024, 'x');
    ::mkdir(root.constData(), 0755);
    for (int file = 0; file < count; ++file) {
        QByteArray folder = root;
        if (perFolder > 0) {
            folder += "/folder " + QByteArray::number(file / perFolder);
            if (file % perFolder == 0) ::mkdir(folder.constData(), 0755);
        }
        const int fd = ::open((folder + "/file " + QByteArray::number(file) + ".txt").constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        (void)!::write(fd, block.constData(), size_t(block.size()));
        ::close(fd);
    }
    ::sync();
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// `rm -rf` of a twin of the files: made (not timed), then removed.
double rmTwin(const QByteArray& twin, int count, int perFolder) {
    makeTree(twin, count, perFolder);
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QFile::decodeName(twin)});
    return seconds(timer);
}

struct Shape {
    const char* name;
    mode_t mode;
};
constexpr Shape shapes[] = {{"a private folder", 0700}, {"a folder its group may write to", 02770}};

QByteArray makePlace(const QString& scratch, const Shape& shape, const char* what) {
    const QByteArray place = QFile::encodeName(scratch) + "/" + what + " " + QByteArray::number(shape.mode, 8);
    ::mkdir(place.constData(), 0700);
    ::chmod(place.constData(), shape.mode);
    return place;
}

// The removal alone, in each shape; false when it failed.
bool removalAlone(const QString& scratch, int count, double& worst) {
    for (const Shape& shape : shapes) {
        const QByteArray tree = makePlace(scratch, shape, "place") + "/Junk";
        double ours = 1e300, reference = 1e300;
        for (int round = 0; round < 3; ++round) {
            makeTree(tree, count, 1000);
            // The question is up for longer than a tick of the coarse clock the moment it was
            // answered is taken from: a folder made in the same tick counts as changed since, and
            // stays (on a fast file system the last folders made are).
            ::usleep(20000);
            QElapsedTimer timer;
            timer.start();
            const std::optional<ItemIdentity> chosen = identityOf(tree);
            const FileResult failed = chosen ? Remover(changeMarkNow()).removeChosenItem(tree, *chosen) : systemError(ENOENT);
            ours = std::min(ours, seconds(timer));
            if (failed) {
                std::fprintf(stderr, "the removal failed: %s\n", qPrintable(failed->message));
                return false;
            }
            reference = std::min(reference, rmTwin(tree, count, 1000));
        }
        const double ratio = ours / reference;
        worst = std::max(worst, ratio);
        std::printf("the removal alone, %d files in %s: ours %.3f s, rm -rf %.3f s, ratio %.2f\n", count, shape.name, ours,
                    reference, ratio);
        std::fflush(stdout);
    }
    return true;
}

// `count` folders in `root`, "folder <n>", each holding a folder "inner" with a file of 1 KiB;
// answers their paths.
QList<QByteArray> makeChosenFolders(const QByteArray& root, int count) {
    const QByteArray block(1024, 'x');
    ::mkdir(root.constData(), 0755);
    QList<QByteArray> folders;
    for (int folder = 0; folder < count; ++folder) {
        folders.append(root + "/folder " + QByteArray::number(folder));
        ::mkdir(folders.last().constData(), 0755);
        ::mkdir((folders.last() + "/inner").constData(), 0755);
        const int fd = ::open((folders.last() + "/inner/file.txt").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        (void)!::write(fd, block.constData(), size_t(block.size()));
        ::close(fd);
    }
    ::sync();
    return folders;
}

// Many folders chosen, in each shape; false when it failed.
bool manyFoldersChosen(const QString& scratch, double& worst) {
    constexpr int count = 2000;
    for (const Shape& shape : shapes) {
        const QByteArray place = makePlace(scratch, shape, "chosen"), twins = makePlace(scratch, shape, "twins");
        double ours = 1e300, reference = 1e300;
        for (int round = 0; round < 5; ++round) {
            const QList<QByteArray> folders = makeChosenFolders(place, count);
            std::vector<ChosenForRemoval> chosen;
            for (const QByteArray& folder : folders) chosen.push_back({folder, identityOf(folder)});
            ::usleep(20000);
            QElapsedTimer timer;
            timer.start();
            for (const RemovalOutcome& outcome : removeChosenItems(chosen, changeMarkNow()))
                if (outcome.failed) {
                    std::fprintf(stderr, "the removal failed: %s\n", qPrintable(outcome.failed->message));
                    return false;
                }
            ours = std::min(ours, seconds(timer));
            QStringList twinFolders;
            for (const QByteArray& folder : makeChosenFolders(twins, count)) twinFolders.append(QFile::decodeName(folder));
            QElapsedTimer rm;
            rm.start();
            QProcess::execute(QStringLiteral("rm"), QStringList{QStringLiteral("-rf")} + twinFolders);
            reference = std::min(reference, seconds(rm));
        }
        const double ratio = ours / reference;
        worst = std::max(worst, ratio);
        std::printf("%d folders chosen, each holding a folder with a file, in %s: ours %.3f s, rm -rf %.3f s, ratio %.2f\n", count,
                    shape.name, ours, reference, ratio);
        std::fflush(stdout);
    }
    return true;
}

// The items left in `folder`: none once a deletion is done.
int itemsIn(const QByteArray& folder) {
    DIR* listing = ::opendir(folder.constData());
    if (!listing) return 0;
    int found = 0;
    while (const dirent* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++found;
    ::closedir(listing);
    return found;
}

// Runs the event loop until `ready` holds (ten minutes at most), then lets it settle.
void waitUntil(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// The window's rounds, run in a child process on the folder `argv[2]`, the twins for rm made in
// `argv[4]`: prints one line a shape,
// "<shape>: T S R B" (the best time of the window and of rm -rf, the window's longest stall and
// the bare threads', in ms), and "rest: S" (the window's longest stall at rest for five seconds).
int windowRounds(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const QByteArray place = argv[2];
    const int count = std::atoi(argv[3]);
    const QByteArray junk = place + "/Junk", twin = QByteArray(argv[4]) + "/Twin";
    Dialogs::startScript();
    Explorer window(urlFromNativePath(place));
    window.resize(1000, 700);
    window.show();
    waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    Figure rest;
    QElapsedTimer resting;
    note(rest, timeInLoop([&] { resting.start(); }, [&] { return resting.elapsed() >= 5000; }));

    const auto press = [&window](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        window.handle(&event);
    };
    // Ctrl+A, then Shift+Delete answered "Delete permanently", timed until the window is idle
    // with no rows; `gone` what should be gone then.
    const auto deleteAll = [&](Figure& figure, int selected, const QByteArray& gone) {
        // The keys go to the list, as after a click in it.
        window.table->setFocus();
        QCoreApplication::processEvents();
        press(Qt::Key_A, Qt::ControlModifier);
        if (window.selectedCount() != selected) std::printf("selected %d of %d\n", window.selectedCount(), selected);
        Dialogs::pushAnswer(0);
        note(figure, timeInLoop([&] { press(Qt::Key_Delete, Qt::ShiftModifier); },
                                [&] { return !window.busy() && window.entries.isEmpty(); }));
        const QString said = window.status->text();
        if (said != itemCount(selected) + QStringLiteral(" permanently deleted"))
            std::printf("status: %s\n", qPrintable(said));
        if (::access(gone.constData(), F_OK) == 0 && itemsIn(gone) != 0)
            std::printf("left: %d items in %s\n", itemsIn(gone), gone.constData());
        for (const Dialogs::Record& record : Dialogs::records())
            if (record.kind == "alert") std::printf("alert: %s\n", qPrintable(record.text.left(300)));
        Dialogs::clearRecords();
    };

    Figure selected, folder;
    double selectedRm = 1e300, folderRm = 1e300;
    for (int round = 0; round < 3; ++round) {
        // Every row of the folder shown.
        makeTree(junk, count);
        window.navigate(urlFromNativePath(junk), true);
        waitUntil([&] { return !window.busy() && window.entries.size() == count; });
        deleteAll(selected, count, junk);
        window.navigate(urlFromNativePath(place), true);
        ::rmdir(junk.constData());
        // The row of the folder removed goes before the next one is made.
        waitUntil([&] { return window.entries.isEmpty(); });
        selectedRm = std::min(selectedRm, rmTwin(twin, count, 0));

        // The folder as one item of the folder that holds it.
        makeTree(junk, count);
        waitUntil([&] { return !window.busy() && window.entries.size() == 1; });
        deleteAll(folder, 1, junk);
        folderRm = std::min(folderRm, rmTwin(twin, count, 0));
    }
    std::printf("selected: %.3f %.3f %.1f %.1f\n", selected.seconds, selectedRm, selected.longestStall, selected.bareStall);
    std::printf("folder: %.3f %.3f %.1f %.1f\n", folder.seconds, folderRm, folder.longestStall, folder.bareStall);
    std::printf("rest: %.1f\n", rest.longestStall);
    return 0;
}

// The window's figures in each shape; false when the window failed.
bool inWindow(const char* self, const QString& scratch, int count, double& worst, double& longest) {
    Started server;
    const char* why = nullptr;
    const std::optional<XDisplay> shown = startXServer(server, why);
    if (!shown) std::printf("real window: %s, so the window is offscreen\n", why);
    const char* heading = shown ? shown->heading : "offscreen window";
    for (const Shape& shape : shapes) {
        const QByteArray place = makePlace(scratch, shape, "window"), twins = makePlace(scratch, shape, "twins");
        QProcess child;
        if (shown) child.setProcessEnvironment(shown->environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QFile::decodeName(self), {QStringLiteral("--window"), QFile::decodeName(place), QString::number(count), QFile::decodeName(twins)});
        child.waitForFinished(-1);
        const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
        bool measured = false;
        for (const QString& line : said.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch figures =
                QRegularExpression(QStringLiteral("^(selected|folder): (\\S+) (\\S+) (\\S+) (\\S+)$")).match(line);
            if (line.startsWith(QStringLiteral("rest: "))) {
                std::printf("%s in %s, at rest: longest stall %s ms\n", heading, shape.name, qPrintable(line.mid(6)));
                continue;
            }
            if (!figures.hasMatch()) {
                if (!line.isEmpty()) std::printf("%s\n", qPrintable(line));
                continue;
            }
            measured = true;
            const double ours = figures.captured(2).toDouble(), reference = figures.captured(3).toDouble();
            const char* what = figures.captured(1) == QLatin1String("selected")
                                   ? "every file selected in the folder shown"
                                   : "the folder as one item from its parent";
            std::printf("%s, %d files in %s, %s: ours %.3f s, longest stall %s ms, rm -rf %.3f s, ratio %.2f; "
                        "bare threads beside it: longest stall %s ms\n",
                        heading, count, shape.name, what, ours, qPrintable(figures.captured(4)), reference,
                        ours / reference, qPrintable(figures.captured(5)));
            worst = std::max(worst, ours / reference);
            longest = std::max(longest, figures.captured(4).toDouble());
        }
        std::fflush(stdout);
        if (!measured) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--window") == 0) return windowRounds(argc, argv);
    useOffscreenWindowsWithPrivateSettings();
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int count = argc > 2 ? std::max(1000, atoi(argv[2])) : 100000;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    QTemporaryDir scratch(base + "/bench-delete-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    double worst = 0, longest = 0;
    if ((only.isEmpty() || only == "removal") && !removalAlone(scratch.path(), count, worst)) return 1;
    if ((only.isEmpty() || only == "folders") && !manyFoldersChosen(scratch.path(), worst)) return 1;
    if (only.isEmpty() || only == "window") {
        if (!inWindow(argv[0], scratch.path(), count, worst, longest)) return 1;
    }
    std::printf("ratio: %.2f\n", worst);
    if (only.isEmpty() || only == "window") std::printf("longest stall: %.0f ms\n", longest);
    return 0;
}
