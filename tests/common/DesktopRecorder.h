#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

// A desktop application of the tests' own, "Recorder", that writes each argument it receives as
// one line of `folder`/received. Its entry `id` goes where GLib looks for applications and it is
// made the default for `types`; with `listed`, the folder's cache also names it for those types,
// so GIO lists it among the applications that open them. Install it from a global test
// environment, before anything asks GIO.
void installRecorderApplication(const QString& folder, const QString& id, const QByteArrayList& types, bool listed);
QString recorderRecord(const QString& folder);
// The arguments the recorder in `folder` has received so far, one a line.
QStringList recorderReceived(const QString& folder);
