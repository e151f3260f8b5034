/*
 * Changes environment variables while one process-wide list keeps what each held before its first
 * change.
 */
#include "platform/ProgramEnvironment.h"

#include <QtGlobal>

#include <algorithm>

namespace {

QList<std::pair<QByteArray, std::optional<QByteArray>>>& noted() {
    static QList<std::pair<QByteArray, std::optional<QByteArray>>> values;
    return values;
}

}  // namespace

void setForThisProgram(const char* name, const QByteArray& value) {
    auto& values = noted();
    // Set twice, the user's value is the one from before the first time.
    const bool seen = std::any_of(values.begin(), values.end(), [name](const auto& entry) { return entry.first == name; });
    // Must come before qputenv, which overwrites the old value. An unset variable is noted as
    // none, one set to nothing as an empty value.
    if (!seen)
        values.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    qputenv(name, value);
}

QList<std::pair<QByteArray, std::optional<QByteArray>>> usersOwnValues() { return noted(); }
