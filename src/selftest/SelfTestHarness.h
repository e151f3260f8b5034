#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "platform/Error.h"

class Explorer;
class QAction;
class QMenu;

// The steps every group of the scripted self-test is written in. A check prints one line; the
// first one that fails, or a step the run cannot do without, ends the process with status 1 at
// once, so no later check runs on a broken state. Background work of the program reaches the
// main thread only while a wait lets the current event loop run.
namespace SelfTest {

// One line on standard output, written out at once.
void printLine(const QString& line);
// "PASS: " and the message, or "FAIL: " and the message and the end of the process.
void check(bool condition, const QString& message);
// Ends the run on a step that failed without a check of its own: "FAIL: ", the step, ": " and why.
[[noreturn]] void stopRun(const QString& step, const QString& reason);

// Runs the current event loop until `seconds` from now.
void runLoopFor(double seconds);
// Runs it in slices of `slice` seconds while `condition` holds, for at most `seconds`.
void waitWhile(const std::function<bool()>& condition, double seconds, double slice = 0.02);
// The most a wait for work that is sure to end gives it, in seconds: on a busy machine that work
// takes many times as long as on an idle one, and a wait ends as soon as the work has.
constexpr double patience = 60;

// The window the groups drive; `waitTransfer` waits for it.
void setWindowUnderTest(Explorer* window);
Explorer* windowUnderTest();
// Waits while the window under test is busy, up to `patience`, then checks "transfer completed".
void waitTransfer();

// Fixture work on native paths. Each stops the run when it fails, naming the item.
void makeFolder(const QUrl& folder, bool intermediates);
void writeFile(const QUrl& file, const QByteArray& contents);
void makeSymbolicLink(const QUrl& link, const QByteArray& target);
// Reads never stop the run: a file that cannot be read is no value, and the check after it fails
// (`reason`, when given, gets why).
std::optional<QByteArray> readFile(const QUrl& file, QString* reason = nullptr);
std::optional<QByteArray> readLink(const QUrl& link);

// Runs a helper program to its end, with our standard output (its report shows among the
// check lines) and standard error either ours or none; its exit status. A program that cannot
// be started stops the run. A `passed` descriptor is the child's descriptor 3.
int runChild(const QByteArray& program, const QList<QByteArray>& arguments, bool shareStandardError, int passed = -1);

// The folder `child` (one component, as text) inside `folder`.
QUrl inside(const QUrl& folder, const QString& child);
// The last component of a URL's path as text.
QString lastName(const QUrl& url);

// An error as one line: its sentence, then its domain and code.
QString describe(const Error& error);

// The item of a menu (not its submenus) with this title; none for no menu or no such item.
const QAction* menuItem(const QMenu* menu, const QString& title);

}  // namespace SelfTest
