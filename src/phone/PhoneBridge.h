#pragma once

#include "phone/PhoneRecords.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// The one place the program talks to phonewire. It starts the helper lazily in serve mode,
// sends one request at a time on its own serial queue, and hands progress and the final
// reply to the caller on the main thread. Any failed exchange ends the helper, so the next
// request starts a fresh one, and the caller gets `defaultReply()`.
namespace PhoneBridge {

using ProgressCallback = std::function<void(double)>;
using DoneCallback = std::function<void(const PhoneReply&)>;

// Runs one request: the command word and its arguments (ids as decimal text), [] for the
// storages, or a storage id and a folder id for a listing. Returns at once; may be called
// from any thread. `progress` (optional) gets every progress fraction, then `done` gets the
// reply exactly once, both on the main thread. Requests run strictly in the order of the calls.
void run(const QStringList& words, ProgressCallback progress, DoneCallback done);

// The reply of every failed exchange.
PhoneReply defaultReply();

// The helper program: beside the application's executable, else ../libexec/tarnwell/ from
// there. A non-empty `path` replaces that lookup (tests point at the built helper).
void setHelperPath(const QString& path);
QString helperPath();

// How long a request other than "get" or "put" may take before the helper is ended (60 s).
void setWatchdogInterval(std::chrono::milliseconds interval);

// Ends the running helper after the requests already queued; the next request starts a new one
// with the environment of that moment.
void stop();

}  // namespace PhoneBridge
