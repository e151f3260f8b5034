#include "media/PlayerEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

#include "platform/ProgramEnvironment.h"

void preparePlayerEnvironment() {
    // Qt Multimedia's GStreamer backend: the FFmpeg backend of this Qt ends the program on audio
    // where the machine has no sound device.
    setForThisProgram("QT_MEDIA_BACKEND", "gstreamer");
    // GStreamer's features this program does without, ranked out ahead of the user's own list,
    // which so has the last word:
    // - the AIFF parser of the "bad" set starts reading as soon as the decoder being built around
    //   it switches it on, and may send its first buffer before the decoder has linked it: it then
    //   stops for good, the decoder swallows its error as one of an element still being tried,
    //   and the item stays loading with nothing more said. The libav set reads AIFF instead.
    // - the automatic audio output tries JACK among the first, and JACK's library leaves its
    //   database in /dev/shm even when no JACK server answers.
    const QByteArray ranks = qgetenv("GST_PLUGIN_FEATURE_RANK");
    setForThisProgram("GST_PLUGIN_FEATURE_RANK",
                      QByteArray("aiffparse:NONE,jackaudiosink:NONE") + (ranks.isEmpty() ? "" : "," + ranks));
    // The OpenAL output (the "bad" set) tries JACK among its own outputs: it keeps the others (the
    // list ends with a comma, or it would hold none), without that one.
    if (!qEnvironmentVariableIsSet("ALSOFT_DRIVERS")) setForThisProgram("ALSOFT_DRIVERS", "-jack,");
}
