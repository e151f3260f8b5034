#pragma once

// The settings the platform player's libraries (Qt Multimedia, GStreamer, OpenAL) read from the
// environment once, as they start. Made first thing in main, before any thread runs: a variable
// set while another thread reads the environment may be read half made. A user's own setting of
// one of them is kept, and wins over the program's.
void preparePlayerEnvironment();
