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
//
// What a caller can count on:
// - `done` runs exactly once for every `run`, on the main thread, after every `progress` call
//   of that request; requests complete in the order of the `run` calls.
// - The reply is phonewire's own (its "error" sentence passed on unchanged), or
//   `defaultReply()` when the exchange failed: phonewire could not be started, exited, wrote a
//   line that does not decode or one longer than 16 MiB, or ran out of time (below). The
//   helper is then ended and the next request starts a new one.
// - Time limits: a request other than "get" and "put" is cut off after the watchdog interval
//   (60 s). A transfer has no overall limit, but is cut off when no progress line has come
//   for the stall interval (5 min); each progress line renews it.
// - A word that is not valid text (a lone surrogate) is never sent: `done` gets a reply whose
//   "error" says so, and the helper is left running.
// - An interrupted "get" never leaves a cut-short file under the destination's name:
//   phonewire writes a hidden ".Tarnwell-" work file beside it and puts it in place only
//   when complete; it refuses a destination that exists.
namespace PhoneBridge {

using ProgressCallback = std::function<void(double)>;
using DoneCallback = std::function<void(const PhoneReply&)>;

// Runs one request: the command word and its arguments (ids as decimal text), [] for the
// storages, or a storage id and a folder id for a listing. Returns at once; may be called
// from any thread. `progress` (optional) gets every progress fraction (0...1), then `done` gets
// the reply exactly once, both on the main thread. Requests run strictly in the order of the
// calls, each after the previous one has ended, so a long transfer holds back every later one.
void run(const QStringList& words, ProgressCallback progress, DoneCallback done);

// The reply of every failed exchange: "Android connection unavailable. Click Refresh to
// reconnect." and nothing else.
PhoneReply defaultReply();

// The helper program: beside the application's executable, else ../libexec/tarnwell/ from
// there. A non-empty `path` replaces that lookup (tests point at the built helper).
void setHelperPath(const QString& path);
QString helperPath();

// How long a request other than "get" or "put" may take before the helper is ended (60 s).
void setWatchdogInterval(std::chrono::milliseconds interval);

// How long a "get" or "put" may go without a progress line before the helper is ended (5 min).
void setStallInterval(std::chrono::milliseconds interval);

// Ends the running helper after the requests already queued; the next request starts a new one
// with the environment of that moment.
void stop();

}  // namespace PhoneBridge
