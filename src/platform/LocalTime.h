#pragma once

#include <QtGlobal>

#include <ctime>
#include <optional>

// The local time of an instant, in seconds since the epoch, by the C library's conversion.
// Qt's turns to local time hold a lock shared by every thread and read the system's time zone
// file again each time: a window painting dates many times a second waited on a file
// operation's thread that held that lock. The zone is read again at most every few seconds,
// so a change of the system's zone still shows. None for an instant the C library cannot turn.
std::optional<std::tm> localTimeOf(qint64 seconds);
