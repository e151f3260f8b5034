#include "platform/IndexedSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/NameSearch.h"
#include "platform/NativePath.h"

namespace IndexedSearch {

namespace {

QString escapedForRegex(const QString& text) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString escaped;
    for (QChar c : text) {
        if (special.contains(c)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Every character of the Basic Multilingual Plane under the character it folds onto when case
// and accents are ignored: "e" holds "e", "E", "é", "Ê", "ẽ" and the rest.
QHash<char16_t, QString> foldedForms() {
    QHash<char16_t, QString> forms;
    for (char32_t code = 0; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const QChar c{char16_t(code)};
        const QString folded =
            QChar::decompositionTag(code) == QChar::Canonical ? NameSearch::withoutDiacritics(QString(c)) : QString(c);
        if (folded.size() != 1) continue;
        forms[folded.front().toCaseFolded().unicode()].append(c);
    }
    return forms;
}

// plocate compares bytes, accents and all. It is asked instead for a pattern that every name the
// accent-blind matcher accepts fits: each character of the text as any character that folds onto
// it, and after it room for a run of bytes outside printable ASCII (the combining marks of a name
// stored decomposed). It answers more than that; every answer is checked again by name.
QString foldingPattern(const QString& text) {
    static const QHash<char16_t, QString> forms = foldedForms();
    static const QString marks = QStringLiteral("[^ -~]*");
    const QString folded = NameSearch::withoutDiacritics(text);
    QString pattern;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (i > 0) pattern += marks;
        if (folded[i].isHighSurrogate() && i + 1 < folded.size()) {
            pattern += folded.mid(i, 2);
            ++i;
            continue;
        }
        const QString alternatives = forms.value(folded[i].toCaseFolded().unicode(), QString(folded[i]));
        if (alternatives.size() == 1) {
            pattern += escapedForRegex(alternatives);
            continue;
        }
        pattern += '(';
        for (qsizetype k = 0; k < alternatives.size(); ++k) {
            if (k > 0) pattern += '|';
            pattern += escapedForRegex(QString(alternatives[k]));
        }
        pattern += ')';
    }
    return pattern;
}

Outcome askPlocate(const QString& program, const QString& database, const QString& text,
                   const std::function<bool()>& cancelled, const std::function<void(const QByteArray&)>& found) {
    Outcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments({"--database", database, "--ignore-case", "--basename", "--null", "--regex", "--",
                          foldingPattern(text)});
    // Read byte by byte: the pattern spells out the characters it takes, whatever the locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    // plocate ends with the program, however it ends. The kernel ties that to the thread that
    // starts it, a pool's thread that ends after a while idle: this one waits for plocate to end
    // before it can be idle.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        if (!endsWithParent(parent)) ::_exit(127);
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(5000)) {
        outcome.started = false;
        return outcome;
    }
    const NameSearch::Matcher matcher(text, NameSearch::Diacritics::ignored);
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
    const NameSearch::Matcher matcher(text, NameSearch::Diacritics::ignored);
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
