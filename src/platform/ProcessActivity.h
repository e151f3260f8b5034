#pragma once

#include <QtGlobal>

// What the other threads of this process, besides the calling one, are doing.
struct OtherThreadsActivity {
    // How much they have worked: the time they have spent on a CPU or ready to run and waiting
    // for one, in nanoseconds, summed over the threads running now (the kernel's scheduler
    // figures of each). A thread waiting for a lock, a disk or another process counts nothing.
    // Where the kernel keeps no such figures, their CPU time alone.
    qint64 workNanoseconds = 0;
    // Whether one of them waits for a file system right now: asleep in the kernel on a disk or a
    // device (a read from a slow disk or a network volume, or a page of a FUSE volume's file),
    // or in a call on a file, a folder or a name, which a FUSE volume answers when it answers
    // (its daemon paused, or its far end slow).
    bool waitingForFiles = false;
};

OtherThreadsActivity otherThreadsActivity();
