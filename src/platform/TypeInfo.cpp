#include "platform/TypeInfo.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace {

struct TypeFacts {
    QString mimeName;
    QString description;
    bool image = false;
    bool audio = false;
    bool video = false;
    bool text = false;
};

TypeFacts describe(const QList<QMimeType>& types) {
    TypeFacts facts;
    if (types.isEmpty()) return facts;
    const QMimeType& type = types.first();
    facts.mimeName = type.name();
    facts.description = type.comment();
    facts.image = facts.mimeName.startsWith("image/");
    facts.audio = facts.mimeName.startsWith("audio/");
    facts.video = facts.mimeName.startsWith("video/");
    facts.text = facts.mimeName.startsWith("text/") || type.inherits("text/plain");
    return facts;
}

// The database's name patterns that an extension alone cannot stand for: whole names
// ("Makefile"), names that begin a certain way ("README*"), other endings ("*~"), and endings
// beyond one plain extension ("*.tar.gz", "*.anim[1-9j]"). A name that could match one of them
// is asked of the database itself; every other name's type follows from its extension, exactly
// as written ("x.C" is C++, "x.c" is C), which is what the cache is keyed by.
class UnusualPatterns {
public:
    UnusualPatterns() {
        const QMimeDatabase database;
        for (const QMimeType& type : database.allMimeTypes())
            for (const QString& pattern : type.globPatterns()) add(pattern);
    }

    // Whether a name could match a pattern that is not about its extension alone.
    bool couldMatchName(const QString& name) const {
        if (everything || name.isEmpty()) return everything;
        for (const auto* bucket : {&byFirst, &byLast}) {
            const auto found = bucket->constFind(bucket == &byFirst ? name.front().toLower() : name.back().toLower());
            if (found == bucket->constEnd()) continue;
            for (const Pattern& pattern : *found)
                if (pattern.matches(name)) return true;
        }
        return false;
    }

    // Whether names with this extension could match an unusual "*." pattern; asked once per
    // extension, as the answer depends on the extension alone.
    bool couldMatchExtension(const QString& extension) const {
        for (const QRegularExpression& glob : extensionGlobs)
            if (glob.match(extension).hasMatch()) return true;
        return false;
    }

private:
    struct Pattern {
        QString prefix;  // before the first wildcard
        QString suffix;  // after the last wildcard
        bool literal = false;
        bool matches(const QString& name) const {
            if (literal) return name.compare(prefix, Qt::CaseInsensitive) == 0;
            return name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix, Qt::CaseInsensitive) &&
                   name.endsWith(suffix, Qt::CaseInsensitive);
        }
    };

    static bool hasWildcard(const QString& text) {
        return text.contains('*') || text.contains('?') || text.contains('[');
    }

    void add(const QString& glob) {
        if (glob.startsWith(QLatin1String("*."))) {
            const QString rest = glob.mid(2);
            // "*.png": the extension says it all.
            if (!hasWildcard(rest) && !rest.contains('.')) return;
            // Anything after "*." applies to names by what follows their last dot.
            const QString last = rest.mid(rest.lastIndexOf('.') + 1);
            extensionGlobs.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(last),
                                                     QRegularExpression::CaseInsensitiveOption));
            return;
        }
        static const QString wildcards = QStringLiteral("*?[");
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < glob.size(); ++i) {
            if (!wildcards.contains(glob[i])) continue;
            if (first < 0) first = i;
            last = glob[i] == '[' ? glob.indexOf(']', i) : i;
            if (last < 0) last = glob.size() - 1;
            i = last;
        }
        Pattern pattern;
        if (first < 0) {
            pattern.prefix = glob;
            pattern.literal = true;
        } else {
            pattern.prefix = glob.left(first);
            pattern.suffix = glob.mid(last + 1);
        }
        if (!pattern.prefix.isEmpty()) byFirst[pattern.prefix.front().toLower()].append(pattern);
        else if (!pattern.suffix.isEmpty()) byLast[pattern.suffix.back().toLower()].append(pattern);
        else everything = true;
    }

    QHash<QChar, QList<Pattern>> byFirst;
    QHash<QChar, QList<Pattern>> byLast;
    QList<QRegularExpression> extensionGlobs;
    bool everything = false;
};

// Lookups are by extension and cached, as the database's glob matching is the expensive part.
TypeFacts factsFor(const QString& fileName) {
    // One extension's answer, or that its names need the database one by one.
    struct Cached {
        TypeFacts facts;
        bool byName = false;
    };
    static QMutex lock;
    static QHash<QString, Cached> cache;
    static const QMimeDatabase database;
    static const UnusualPatterns unusual;
    const qsizetype slash = fileName.lastIndexOf('/');
    const QString name = slash >= 0 ? fileName.mid(slash + 1) : fileName;
    if (unusual.couldMatchName(name)) return describe(database.mimeTypesForFileName(name));
    const qsizetype dot = name.lastIndexOf('.');
    // No extension and no unusual pattern: no pattern of the database matches at all.
    if (dot < 0 || dot == name.size() - 1) return {};
    const QString extension = name.mid(dot + 1);
    {
        QMutexLocker locker(&lock);
        auto found = cache.constFind(extension);
        if (found != cache.constEnd()) {
            if (!found->byName) return found->facts;
            locker.unlock();
            return describe(database.mimeTypesForFileName(name));
        }
    }
    Cached made;
    made.byName = unusual.couldMatchExtension(extension);
    // Otherwise this name matches no unusual pattern, so its answer is that of its extension.
    const TypeFacts facts = describe(database.mimeTypesForFileName(name));
    if (!made.byName) made.facts = facts;
    QMutexLocker locker(&lock);
    cache.insert(extension, made);
    return facts;
}

}  // namespace

namespace TypeInfo {

QString pathExtension(const QString& fileName) {
    const int slash = fileName.lastIndexOf('/');
    const QString name = slash >= 0 ? fileName.mid(slash + 1) : fileName;
    const int dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1);
}

QString description(const QString& fileName) { return factsFor(fileName).description; }

QString kindForFile(const QString& fileName) {
    const QString text = description(fileName);
    return text.isEmpty() ? QStringLiteral("File") : text;
}

QString mimeTypeName(const QString& fileName) { return factsFor(fileName).mimeName; }

bool isImage(const QString& fileName) { return factsFor(fileName).image; }
bool isAudio(const QString& fileName) { return factsFor(fileName).audio; }
bool isVideo(const QString& fileName) { return factsFor(fileName).video; }
bool isText(const QString& fileName) { return factsFor(fileName).text; }

bool isPackageName(const QString& folderName) {
    static const QSet<QString> packageExtensions = {"app", "bundle", "framework", "plugin", "kext",
                                                    "pkg", "photoslibrary", "rtfd", "xcodeproj"};
    return packageExtensions.contains(pathExtension(folderName).toLower());
}

}  // namespace TypeInfo
