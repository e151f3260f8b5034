#include "platform/IndexedSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include "platform/FileSystem.h"
#include "platform/NameSearch.h"
#include "platform/NativePath.h"

namespace IndexedSearch {

namespace {

// plocate reads any of these as wildcards; such a text is asked for as an escaped pattern so
// that it still means "the name contains these characters".
bool hasPatternCharacters(const QString& text) {
    for (QChar c : text)
        if (c == '*' || c == '?' || c == '[' || c == '\\') return true;
    return false;
}

QString escapedForRegex(const QString& text) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString escaped;
    for (QChar c : text) {
        if (special.contains(c)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

Outcome askPlocate(const QString& program, const QString& database, const QString& text,
                   const std::function<bool()>& cancelled, const std::function<void(const QByteArray&)>& found) {
    Outcome outcome;
    QStringList arguments = {"--database", database, "--ignore-case", "--basename", "--null"};
    if (hasPatternCharacters(text)) arguments += {"--regex", "--", escapedForRegex(text)};
    else arguments += {"--", text};
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(5000)) {
        outcome.started = false;
        return outcome;
    }
    const NameSearch::Matcher matcher(text);
    QByteArray buffer;
    QByteArray errors;
    auto drain = [&]() -> bool {
        buffer += process.readAllStandardOutput();
        errors += process.readAllStandardError();
        qsizetype start = 0;
        for (qsizetype end; (end = buffer.indexOf('\0', start)) >= 0; start = end + 1) {
            if (cancelled && cancelled()) return false;
            const QByteArray path = buffer.mid(start, end - start);
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            if (matcher.matches(name.constData(), size_t(name.size())) && fm.fileExists(urlFromNativePath(path)))
                found(path);
        }
        buffer.remove(0, start);
        return true;
    };
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        if (!drain()) {
            process.kill();
            process.waitForFinished(1000);
            outcome.cancelled = true;
            return outcome;
        }
    }
    if (!drain()) {
        outcome.cancelled = true;
        return outcome;
    }
    // plocate answers 1 both when nothing matched and when the database could not be read; only
    // the latter says why on its error output.
    const bool nothingFound = process.exitCode() == 1 && errors.trimmed().isEmpty();
    if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && !nothingFound))
        outcome.started = false;
    return outcome;
}

}  // namespace

Outcome searchDatabase(const QString& database, const QString& text, const std::function<bool()>& cancelled,
                       const std::function<void(const QByteArray& path)>& found) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("plocate"));
    if (program.isEmpty()) return Outcome{false, false};
    return askPlocate(program, database, text, cancelled, found);
}

QString databasePath() {
    const QString path = QStringLiteral("/var/lib/plocate/plocate.db");
    const QFileInfo info(path);
    return info.isFile() && info.isReadable() ? path : QString();
}

QStringList fallbackRoots() {
    QStringList roots = {fm.homePath()};
    const QStringList volumeParents = {"/media/", "/run/media/", "/mnt/"};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        for (const QString& parent : volumeParents)
            if (root.startsWith(parent) && !roots.contains(root)) roots.append(root);
    }
    return roots;
}

Outcome find(const QString& text, bool hidden, const std::function<bool()>& cancelled,
             const std::function<void(const QByteArray& path)>& found) {
    const QString database = databasePath();
    if (!database.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("plocate")).isEmpty())
        return searchDatabase(database, text, cancelled, found);

    Outcome outcome;
    const NameSearch::Matcher matcher(text);
    NameSearch::WalkOptions options;
    options.hidden = hidden;
    for (const QString& root : fallbackRoots()) {
        if (NameSearch::walk(root, matcher, options, cancelled, found).cancelled) {
            outcome.cancelled = true;
            break;
        }
    }
    return outcome;
}

}  // namespace IndexedSearch
