#pragma once

#include <QtGlobal>

// How much the other threads of this process have worked, besides the calling one: the time they
// have spent on a CPU or ready to run and waiting for one, in nanoseconds, summed over the
// threads running now (the kernel's scheduler figures of each). A thread waiting for a lock, a
// disk or another process counts nothing. Where the kernel keeps no such figures, their CPU time
// alone.
qint64 otherThreadsWorkNanoseconds();
