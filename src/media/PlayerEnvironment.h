#pragma once

// The settings the platform player's libraries (Qt Multimedia, GStreamer, OpenAL) read from the
// environment once, as they start. Made first thing in main, before any thread runs: a variable
// set while another thread reads the environment may be read half made. The media backend is
// pinned; a user's own ranks of GStreamer's features and choice of OpenAL's outputs are kept, and
// win over the program's. Applications the user opens get the user's own values back
// (see platform/ProgramEnvironment.h).
void preparePlayerEnvironment();
