// Start-up time under a private Xvfb, for a bare Qt window and for `tarnwell FOLDER`, each started
// RUNS times (7 by default) in turns, so both meet the same machine: from exec to the first
// mapped window, and to the first frame painted into it. Prints every time, each program's
// medians and last the two ratios, `map ratio: N.NN` and `first paint ratio: N.NN` (tarnwell's
// median over the bare window's).
//
//   bench_startup [FOLDER [RUNS]]
//
// The runner puts itself under dbus-run-session, so both programs meet one session bus, as on
// a desktop. Without FOLDER a folder of 300 items of the usual kinds is made. Both programs get
// one private home and XDG folders for the whole run (the app's settings from its first start
// serve the later ones, as on a user's machine) and a fresh runtime folder per start (so every
// start is the first instance; in /dev/shm when there is one, as the desktop keeps it in memory
// too). The first frame is seen through the X server's DAMAGE extension: the first drawing into
// the mapped window (Qt leaves a window's background to its own painting).
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string root;
std::string runtimeRoot;  // where the runtime folders go

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_startup: %s\n", why.c_str());
    std::exit(1);
}

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot make " + path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot write " + path);
    if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) fail("cannot write " + path);
    ::close(fd);
}

// A folder as people keep them: documents, pictures, films, music, archives and a few folders.
std::string makeSampleFolder() {
    const std::string folder = root + "/Sample folder";
    makeFolder(folder);
    const char* kinds[] = {"txt", "pdf", "jpg", "png", "mp4", "mp3", "zip", "docx", "md", "cpp"};
    for (int i = 0; i < 300; ++i) {
        char name[64];
        if (i % 30 == 0) {
            std::snprintf(name, sizeof name, "/Folder %03d", i);
            makeFolder(folder + name);
            continue;
        }
        std::snprintf(name, sizeof name, "/Item %03d.%s", i, kinds[i % 10]);
        writeFile(folder + name, std::string(std::size_t(100 + i * 37), 'x'));
    }
    return folder;
}

pid_t spawn(const std::vector<std::string>& words, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& pair : environment) envp.push_back(const_cast<char*>(pair.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) fail("cannot start " + words[0]);
    return pid;
}

// A helper daemon that prints one line on a descriptor it is given (Xvfb's display number):
// the line, and the daemon's pid.
// "@FD" in a word stands for the descriptor.
std::string startAnnouncing(std::vector<std::string> words, pid_t* pid) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) fail("pipe");
    for (std::string& word : words)
        if (const auto at = word.find("@FD"); at != std::string::npos) word.replace(at, 3, std::to_string(pipeFds[1]));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    *pid = spawn(words, std::vector<std::string>(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string line;
    char c;
    pollfd p{pipeFds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipeFds[0]);
    return line;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The environment of both programs: ours without display, session and Qt settings, then the
// private ones.
std::vector<std::string> programEnvironment(const std::string& display, const std::string& bus, int run) {
    const char* dropped[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "HOME=", "XDG_", "QT_",
                             "SESSION_MANAGER="};
    std::vector<std::string> environment;
    for (char** each = environ; *each; ++each) {
        const std::string pair = *each;
        if (std::none_of(std::begin(dropped), std::end(dropped), [&](const char* p) { return pair.rfind(p, 0) == 0; }))
            environment.push_back(pair);
    }
    const std::string runtime = runtimeRoot + "/runtime-" + std::to_string(run);
    makeFolder(runtime);
    environment.push_back("DISPLAY=" + display);
    environment.push_back("HOME=" + root + "/home");
    environment.push_back("XDG_CONFIG_HOME=" + root + "/config");
    environment.push_back("XDG_DATA_HOME=" + root + "/data");
    environment.push_back("XDG_CACHE_HOME=" + root + "/cache");
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (!bus.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    return environment;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The DAMAGE extension, spoken through xcb's generic request call (its own xcb library is not
// needed for two requests and one event).
xcb_extension_t damageExtension = {"DAMAGE", 0};
uint8_t damageFirstEvent = 0;

void startDamage(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &damageExtension);
    if (!extension || !extension->present) fail("the X server has no DAMAGE extension");
    damageFirstEvent = extension->first_event;
    struct {
        uint8_t major, minor;
        uint16_t length;
        uint32_t clientMajor, clientMinor;
    } request{0, 0, 0, 1, 1};
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t query = {1, &damageExtension, 0, 0};  // QueryVersion
    const unsigned sequence = xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &query);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(connection, sequence, &error);
    if (!reply) fail("the X server did not answer DAMAGE's version query");
    std::free(reply);
}

// Asks for one DamageNotify when anything is first drawn into `window`.
void watchDrawing(xcb_connection_t* connection, xcb_window_t window) {
    struct {
        uint8_t major, minor;
        uint16_t length;
        uint32_t damage, drawable;
        uint8_t level, pad[3];
    } request{0, 0, 0, xcb_generate_id(connection), window, 3 /* non-empty */, {0, 0, 0}};
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t create = {1, &damageExtension, 1, 1};  // Create
    xcb_send_request(connection, 0, parts + 2, &create);
    xcb_flush(connection);
}

struct Start {
    double map = -1;    // seconds from exec to the first mapped window
    double paint = -1;  // seconds from exec to the first drawing into it
};

// Starts the program and waits for the first window it maps and for the first frame it paints
// into that window.
Start timeToWindow(xcb_connection_t* connection, const std::vector<std::string>& words,
                   const std::vector<std::string>& environment) {
    // Nothing left over from the previous program counts.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(connection)) std::free(stale);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(words, environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    Start times;
    xcb_window_t mapped = XCB_NONE;
    std::map<xcb_window_t, double> firstDrawing;  // windows drawn into before they were seen mapped
    const int fd = xcb_get_file_descriptor(connection);
    while ((times.map < 0 || times.paint < 0) && secondsSince(start) < 30) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection)) fail("lost the X server");
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        const double now = secondsSince(start);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (!created->override_redirect) watchDrawing(connection, created->window);
        } else if (type == XCB_MAP_NOTIFY && times.map < 0) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) {
                times.map = now;
                mapped = map->window;
                if (const auto drawn = firstDrawing.find(mapped); drawn != firstDrawing.end()) times.paint = now;
            }
        } else if (damageFirstEvent != 0 && type == damageFirstEvent) {
            // DamageNotify: the drawable follows the type, level and sequence number.
            xcb_window_t drawable;
            std::memcpy(&drawable, reinterpret_cast<const char*>(event) + 4, sizeof drawable);
            if (times.map >= 0 && drawable == mapped && times.paint < 0) times.paint = now;
            else if (times.map < 0) firstDrawing.emplace(drawable, now);
        }
        std::free(event);
    }
    end(pid);
    if (times.map < 0) fail(words[0] + " showed no window within 30 s");
    if (times.paint < 0) fail(words[0] + " painted nothing into its window within 30 s");
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A desktop session has its bus: the runner starts itself again under dbus-run-session, and
    // both programs meet that one bus.
    if (!std::getenv("TARNWELL_BENCH_SESSION")) {
        if (::access("/usr/bin/dbus-run-session", X_OK) != 0) fail("needs dbus-run-session (Debian dbus-bin)");
        char self[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) fail("cannot find its own program");
        self[length] = 0;
        ::setenv("TARNWELL_BENCH_SESSION", "1", 1);
        std::vector<char*> words = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), self};
        for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
        words.push_back(nullptr);
        ::execv("/usr/bin/dbus-run-session", words.data());
        fail("cannot start dbus-run-session");
    }
    const char* sessionBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!sessionBus || !*sessionBus) fail("dbus-run-session gave no session bus");
    const std::string bus = sessionBus;

    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    char pattern[] = "/tmp/tarnwell-startup-XXXXXX";
    if (!::mkdtemp(pattern)) fail("cannot make a temporary folder");
    root = pattern;
    runtimeRoot = root;
    char memoryPattern[] = "/dev/shm/tarnwell-startup-XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(memoryPattern)) runtimeRoot = memoryPattern;
    for (const char* name : {"/home", "/config", "/data", "/cache"}) makeFolder(root + name);
    const std::string folder = argc > 1 ? std::string(argv[1]) : makeSampleFolder();

    pid_t server = -1;
    const std::string number = startAnnouncing(
        {"/usr/bin/Xvfb", "-displayfd", "@FD", "-screen", "0", "1440x900x24", "-nolisten", "tcp"}, &server);
    if (number.empty()) fail("Xvfb did not start (is the xvfb package installed?)");
    const std::string display = ":" + number;

    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) fail("cannot reach " + display);
    startDamage(connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    std::printf("bench_startup: exec to the first mapped window and to its first painted frame, under Xvfb %s "
                "and a session bus, %d starts each, in turns\n",
                display.c_str(), runs);
    std::printf("folder: %s\n", folder.c_str());
    std::vector<double> bareMap, barePaint, appMap, appPaint;
    for (int run = 0; run < runs; ++run) {
        const Start bare = timeToWindow(connection, {BARE_PATH}, programEnvironment(display, bus, 2 * run));
        const Start app = timeToWindow(connection, {TARNWELL_PATH, folder}, programEnvironment(display, bus, 2 * run + 1));
        bareMap.push_back(bare.map);
        barePaint.push_back(bare.paint);
        appMap.push_back(app.map);
        appPaint.push_back(app.paint);
        std::printf("start %d: bare Qt window map %.0f ms, paint %.0f ms; tarnwell map %.0f ms, paint %.0f ms\n",
                    run + 1, bare.map * 1000, bare.paint * 1000, app.map * 1000, app.paint * 1000);
        std::fflush(stdout);
    }
    xcb_disconnect(connection);
    end(server);
    for (const std::string& folder : {root, runtimeRoot}) {
        const pid_t cleaner = spawn({"/bin/rm", "-rf", "--", folder}, {}, nullptr);
        ::waitpid(cleaner, nullptr, 0);
    }

    std::printf("bare Qt window: median map %.0f ms, first paint %.0f ms\n", median(bareMap) * 1000,
                median(barePaint) * 1000);
    std::printf("tarnwell FOLDER: median map %.0f ms, first paint %.0f ms\n", median(appMap) * 1000,
                median(appPaint) * 1000);
    std::printf("map ratio: %.2f\n", median(appMap) / median(bareMap));
    std::printf("first paint ratio: %.2f\n", median(appPaint) / median(barePaint));
    return 0;
}
