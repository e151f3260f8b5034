#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// Variables this program sets for its own libraries (the player's, above all) in its
// environment, which every process it starts inherits. The applications a user opens files with
// are the user's, not ours: they get the environment the user started us with.

// Sets `name` to `value` for this program, noting what the user had. Call it before any thread
// runs: a variable set while another thread reads the environment may be read half made.
void setForThisProgram(const char* name, const QByteArray& value);

// Each variable this program set, with the user's own value (none where the user had none).
QList<std::pair<QByteArray, std::optional<QByteArray>>> usersOwnValues();
