#pragma once

// A shell on a pseudo-terminal, as a terminal window runs it, for the texts people paste there:
// what is written to the terminal reaches the shell as keys, through the line discipline (dash
// reads cooked lines) or readline (bash), and what a terminal pastes is written the way
// terminals paste.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "common/NativeFiles.h"

class TerminalShell {
public:
    // `program` runs interactively in `folder`, with a plain environment, a prompt of its own and
    // readline told to bracket pastes or not.
    TerminalShell(const QByteArray& program, const QByteArray& folder, bool bracketedPaste) {
        const QByteArray inputrc = folder + "/inputrc";
        writeNativeFile(inputrc, QByteArray("set enable-bracketed-paste ") + (bracketedPaste ? "on" : "off") + "\n");
        // Everything the child needs is made before the fork: this process runs threads, and
        // the child may only call what is safe then until it runs the shell.
        QList<QByteArray> strings = {"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=C.UTF-8", "PS1=READY> ",
                                     "PS2=MORE> ", "HISTFILE=/dev/null", "HOME=" + folder, "INPUTRC=" + inputrc};
        std::vector<char*> environment;
        for (QByteArray& string : strings) environment.push_back(string.data());
        environment.push_back(nullptr);
        QList<QByteArray> words = {program.mid(program.lastIndexOf('/') + 1)};
        if (program.endsWith("bash")) words += {"--norc", "--noprofile"};
        words.append("-i");
        std::vector<char*> arguments;
        for (QByteArray& word : words) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        winsize size{};
        size.ws_row = 40;
        size.ws_col = 200;
        pid = forkpty(&terminal, nullptr, nullptr, &size);
        if (pid == 0) {
            // A terminal in a UTF-8 locale says so to the line discipline, which then erases and
            // counts whole characters.
            termios modes{};
            tcgetattr(STDIN_FILENO, &modes);
            modes.c_iflag |= IUTF8;
            tcsetattr(STDIN_FILENO, TCSANOW, &modes);
            if (chdir(folder.constData()) == 0) execve(program.constData(), arguments.data(), environment.data());
            _exit(127);
        }
        if (terminal >= 0) fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    }
    ~TerminalShell() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (terminal >= 0) close(terminal);
    }
    TerminalShell(const TerminalShell&) = delete;
    TerminalShell& operator=(const TerminalShell&) = delete;

    bool started() const { return pid > 0 && terminal >= 0; }

    // Reads what the shell shows until `text` has appeared `count` times in all; a generous
    // wait, which only a shell that never gets there uses up.
    bool waitFor(const QByteArray& text, int count = 1) {
        const QDeadlineTimer deadline(30000);
        while (shown.count(text) < count)
            if (deadline.hasExpired() || !takeIn()) return shown.count(text) >= count;
        return true;
    }

    // Keys as typed.
    void type(QByteArray keys) {
        const QDeadlineTimer deadline(30000);
        while (!keys.isEmpty() && !deadline.hasExpired()) {
            const ssize_t put = write(terminal, keys.constData(), size_t(keys.size()));
            if (put > 0) keys.remove(0, put);
            else if (!takeIn()) return;  // the shell reads slowly: take in what it shows meanwhile
        }
    }

    // Text as a terminal pastes it: line feeds as carriage returns, the whole between the
    // bracketed-paste marks when the shell asked for them.
    void paste(const QString& text) {
        QByteArray keys = text.toUtf8();
        keys.replace('\n', '\r');
        if (asksForBracketedPaste()) keys = "\x1b[200~" + keys + "\x1b[201~";
        type(keys);
    }

    bool asksForBracketedPaste() const { return shown.contains("\x1b[?2004h"); }

    QByteArray shown;

private:
    // Takes in what the shell has shown within a moment; false once the terminal is gone.
    bool takeIn() {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) return true;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got > 0) shown.append(buffer, got);
        return got > 0 || errno == EAGAIN || errno == EINTR;
    }

    pid_t pid = -1;
    int terminal = -1;
};

// Whether this dash reads $'...' (0.5.13 and later do; Debian 12's 0.5.12 does not).
inline bool dashReadsDollarQuotes() {
    QProcess dash;
    dash.start("/bin/dash", {"-c", "printf %s $'\\101'"});
    return dash.waitForFinished(30000) && dash.readAllStandardOutput() == "A";
}

// The shells a path is pasted into, as the desktop's terminals run them.
struct PastingShell {
    const char* what;
    QByteArray program;
    bool bracketedPaste;
};
inline const PastingShell pastingShells[] = {
    {"dash", "/bin/dash", false},
    {"bash -i without bracketed paste", "/bin/bash", false},
    {"bash -i with bracketed paste", "/bin/bash", true},
};

// What a shell made of a text pasted at its prompt after a typed "set -- " and then run: the
// number of its arguments, the first one and all of them, and the commands it ran besides, which
// the hostile names betray by making files named "ran-…" in `folder`.
struct PastedLine {
    bool started = false;
    bool askedForBracketedPaste = false;
    bool finished = false;  // the shell came back to run the next typed line
    QByteArray count;
    QByteArray first;
    QList<QByteArray> arguments;
    QStringList ran;
    QByteArray shown;
};

inline PastedLine pasteAfterSetInto(const PastingShell& shell, const QByteArray& folder, const QString& text) {
    PastedLine line;
    TerminalShell running(shell.program, folder, shell.bracketedPaste);
    line.started = running.started() && running.waitFor("READY> ");
    if (!line.started) {
        line.shown = running.shown;
        return line;
    }
    line.askedForBracketedPaste = running.asksForBracketedPaste();
    running.type("set -- ");
    running.paste(text);
    running.type("\r");
    // Typed and echoed, this reads "DONE-$((6*7))"; only run, it shows "DONE-42".
    running.type("printf '%s' \"$#\" >count; printf '%s' \"$1\" >result; printf '%s\\0' \"$@\" >arguments; "
                 "echo DONE-$((6*7))\r");
    line.finished = running.waitFor("DONE-42");
    line.shown = running.shown;
    line.count = readNativeFile(folder + "/count");
    line.first = readNativeFile(folder + "/result");
    const QByteArray arguments = readNativeFile(folder + "/arguments");
    // Each argument ends in a NUL, which no argument can hold.
    line.arguments = arguments.split('\0');
    line.arguments.removeLast();
    const QString where = QFile::decodeName(folder);
    line.ran = QDir(where).entryList({"ran-*"});
    for (const QString& made : line.ran) QFile::remove(where + '/' + made);
    QFile::remove(where + "/count");
    QFile::remove(where + "/result");
    QFile::remove(where + "/arguments");
    return line;
}
