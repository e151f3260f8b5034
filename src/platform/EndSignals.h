#pragma once

#include <functional>

// A request to end the program by a signal (SIGTERM at a logout or a shutdown, SIGHUP when its
// terminal goes, SIGINT from Ctrl+C) still ends it at once, and by that signal, as it did before
// anything was given here; what is given here runs first. It runs on a thread of its own, not on
// the window's, which may be the thread that does not answer: a request to end waits for nothing
// but this work. A second request while it runs ends the program at once. SIGKILL cannot be
// caught: what the work would have removed is left to the next start's sweep.
namespace EndSignals {

// Adds `work`, which must be quick and safe on any thread, for this process (not for a forked
// copy of it, which ends by the signal as before). The first call sets the handling up; a signal
// this process was started ignoring (nohup) or handles otherwise is left as it is.
void beforeEnding(std::function<void()> work);

}  // namespace EndSignals
