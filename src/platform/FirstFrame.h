#pragma once

#include <functional>

// Work that the first window's picture need not wait for: started once that picture is on
// screen, so what a person waits for at launch is the window and nothing else.
namespace FirstFrame {

// From now on, `after` holds its work until the first window has been painted on screen (or,
// should none ever be, for a few seconds). The program's start calls it before any window
// exists; without it (tests, the self-checks) nothing is held.
void hold();

// Whether work is being held: the start holds it and no window has been painted yet.
bool holding();

// Runs `work` on the main thread once the first window has been painted; at once when nothing
// is held or that has happened. Work runs in the order it was handed over, each piece held back
// on its own turn of the event loop, so input is answered between them.
void after(std::function<void()> work);

}  // namespace FirstFrame
