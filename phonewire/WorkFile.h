#pragma once

#include <string>

// A file phonewire writes for the user (a download, a thumbnail) is first written to a hidden
// work file ".Tarnwell-" and a UUID in its destination folder and only put in place once it is
// whole. So the destination's name never holds a cut-short file: not when the phone fails,
// and not when phonewire is ended mid-transfer (the signals that end it remove the work file
// first; only SIGKILL leaves it, hidden, behind, and the work file is in this user's record of
// work items, so the app's next sweep removes it).
namespace phonewire {

class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Creates the work file beside `destination`: a new file only, ordinary permissions, never
    // executable. False when it cannot be made.
    bool create(const std::string& destination);
    int fd() const { return descriptor; }

    // Closes the work file and gives it the destination's name, never replacing what is there
    // when `replace` is false. False (and the work file removed) when either step fails.
    bool commit(bool replace);
    // Removes the work file, if it is still there.
    void discard();

private:
    std::string destination;
    std::string path;
    int descriptor = -1;
};

// Installs the handlers that remove the work file of the running request when phonewire is
// ended by SIGTERM, SIGINT, SIGHUP or SIGPIPE; each then ends phonewire as it would have.
void removeWorkFilesOnTermination();

}  // namespace phonewire
