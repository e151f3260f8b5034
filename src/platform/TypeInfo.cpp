#include "platform/TypeInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
// ("Makefile"), names that begin a certain way ("README*"), other endings ("*~"), endings
// beyond one plain extension ("*.tar.gz", "*.fb2.zip") and endings that run on over further
// dots ("*.so.[0-9]*"). A name that could match one of them is asked of the database itself;
// every other name's type follows from its extension, exactly as written ("x.C" is C++, "x.c"
// is C), which is what the cache is keyed by.
class UnusualPatterns {
public:
    UnusualPatterns() {
        if (const std::optional<QStringList> patterns = patternsOfGlobFiles()) {
            for (const QString& pattern : *patterns) add(pattern);
            return;
        }
        const QMimeDatabase database;
        for (const QMimeType& type : database.allMimeTypes())
            for (const QString& pattern : type.globPatterns()) add(pattern);
    }

    // Whether a name could match a pattern that is not about its extension.
    bool couldMatchName(QStringView name) const {
        if (everything || name.isEmpty()) return everything;
        for (const auto* bucket : {&byFirst, &byLast}) {
            const auto found = bucket->constFind(bucket == &byFirst ? name.front().toLower() : name.back().toLower());
            if (found == bucket->constEnd()) continue;
            for (const Pattern& pattern : *found)
                if (pattern.matches(name)) return true;
        }
        for (const QString& part : spanning)
            if (name.contains(part, Qt::CaseInsensitive)) return true;
        return false;
    }

    // How names with this extension relate to the "*." patterns that need more than it:
    // asked once per extension, as the answer depends on the extension alone.
    struct Endings {
        bool always = false;  // every such name needs the database
        QStringList stems;    // or those whose name before the extension ends so (".tar")
    };
    Endings endingsFor(const QString& extension) const {
        Endings endings;
        for (const Ending& ending : endings_)
            if (ending.last.match(extension).hasMatch()) {
                if (ending.middleIsPattern) endings.always = true;
                // "*.[1-9]" holds exactly the names with such an extension: the extension decides.
                else if (!ending.middle.isEmpty()) endings.stems.append(QLatin1Char('.') + ending.middle);
            }
        return endings;
    }

private:
    // Every name pattern of the database, from the "globs2" file that update-mime-database
    // writes beside each folder's cache: one small text file, where asking each type for its
    // patterns reads that type's XML file, some nine hundred of them (a quarter of a second at
    // the first listing of every start). The file keeps case-insensitive patterns in lower case,
    // which matches() treats alike. None when a folder the database reads has no such file, or
    // when the database stands on Qt's built-in copy because no folder holds the freedesktop.org
    // package: the types are asked then.
    static std::optional<QStringList> patternsOfGlobFiles() {
        const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                              QStringLiteral("mime"), QStandardPaths::LocateDirectory);
        bool freedesktop = false;
        QStringList patterns;
        for (const QString& folder : folders) {
            freedesktop = freedesktop || QFileInfo::exists(folder + QStringLiteral("/packages/freedesktop.org.xml"));
            QFile globs(folder + QStringLiteral("/globs2"));
            if (!globs.open(QIODevice::ReadOnly)) return std::nullopt;
            // "weight:type:pattern", maybe followed by ":flags".
            for (const QByteArray& line : globs.readAll().split('\n')) {
                if (line.isEmpty() || line.startsWith('#')) continue;
                const qsizetype first = line.indexOf(':');
                const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
                if (second < 0) continue;
                const QString pattern = QString::fromUtf8(line.mid(second + 1));
                if (pattern == QLatin1String("__NOGLOBS__")) continue;
                patterns.append(pattern);
                // A pattern that holds a colon itself would lose part of it here: both readings
                // are kept, as a pattern too many only sends a few names to the database.
                const qsizetype flags = pattern.lastIndexOf(QLatin1Char(':'));
                if (flags >= 0) patterns.append(pattern.left(flags));
            }
        }
        if (!freedesktop) return std::nullopt;
        return patterns;
    }

    struct Pattern {
        QString prefix;  // before the first wildcard
        QString suffix;  // after the last wildcard
        bool literal = false;
        bool matches(QStringView name) const {
            if (literal) return name.compare(prefix, Qt::CaseInsensitive) == 0;
            return name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix, Qt::CaseInsensitive) &&
                   name.endsWith(suffix, Qt::CaseInsensitive);
        }
    };

    // A pattern "*.<middle>.<last>" (the middle may be empty): names whose extension matches
    // `last` and whose stem ends in ".<middle>".
    struct Ending {
        QRegularExpression last;
        QString middle;
        bool middleIsPattern = false;
    };

    static qsizetype firstWildcard(const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == '*' || text[i] == '?' || text[i] == '[') return i;
        return -1;
    }

    void add(const QString& glob) {
        if (glob.startsWith(QLatin1String("*."))) {
            const QString rest = glob.mid(2);
            // "*.png": the extension says it all.
            if (firstWildcard(rest) < 0 && !rest.contains('.')) return;
            // A "*" after the first dot can take in further dots, so any extension may end such
            // a name: names holding the text before its first wildcard ask the database.
            if (rest.contains('*')) {
                spanning.append(QLatin1Char('.') + rest.left(firstWildcard(rest)));
                return;
            }
            const qsizetype dot = rest.lastIndexOf('.');
            Ending ending;
            ending.last = QRegularExpression(QRegularExpression::wildcardToRegularExpression(rest.mid(dot + 1)),
                                             QRegularExpression::CaseInsensitiveOption);
            if (dot >= 0) ending.middle = rest.left(dot);
            ending.middleIsPattern = firstWildcard(ending.middle) >= 0;
            endings_.append(ending);
            return;
        }
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < glob.size(); ++i) {
            if (glob[i] != '*' && glob[i] != '?' && glob[i] != '[') continue;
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
    QStringList spanning;
    QList<Ending> endings_;
    bool everything = false;
};

// What is known of one extension: which of its names need the database, and the answer for
// the rest once one of them has been asked.
struct Extension {
    UnusualPatterns::Endings endings;
    std::optional<TypeFacts> facts;

    bool needsDatabase(QStringView stem) const {
        if (endings.always) return true;
        for (const QString& ending : endings.stems)
            if (stem.endsWith(ending, Qt::CaseInsensitive)) return true;
        return false;
    }
};

const QMimeDatabase& database() {
    static const QMimeDatabase shared;
    return shared;
}

const UnusualPatterns& unusualPatterns() {
    static const UnusualPatterns patterns;
    return patterns;
}

// The extensions known to every thread, behind a lock; each thread keeps the ones it has met
// in a copy of its own, so the listing of a large folder on several threads at once never
// waits on the lock.
Extension sharedExtension(const QString& extension, QStringView stem, const QString& name) {
    static QMutex lock;
    static QHash<QString, Extension> known;
    QMutexLocker locker(&lock);
    auto found = known.find(extension);
    if (found == known.end()) found = known.insert(extension, Extension{unusualPatterns().endingsFor(extension), {}});
    if (found->facts || found->needsDatabase(stem)) return *found;
    locker.unlock();
    // This name matches no unusual pattern, so its answer is that of its extension.
    const TypeFacts facts = describe(database().mimeTypesForFileName(name));
    locker.relock();
    known[extension].facts = facts;
    return known[extension];
}

// Extensions are short, and Qt's hash of a text under 16 bytes is slow on some processors;
// the thread's own table hashes the characters with the standard library instead.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
};

std::u16string_view viewOf(QStringView text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

// Lookups are by extension and cached, as the database's glob matching is the expensive part.
TypeFacts factsFor(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf('/');
    const QStringView name = QStringView(fileName).mid(slash + 1);
    const auto fromDatabase = [&] { return describe(database().mimeTypesForFileName(name.toString())); };
    if (unusualPatterns().couldMatchName(name)) return fromDatabase();
    const qsizetype dot = name.lastIndexOf('.');
    // No extension and no unusual pattern: no pattern of the database matches at all.
    if (dot < 0 || dot == name.size() - 1) return {};
    const QStringView extension = name.mid(dot + 1);
    const QStringView stem = name.left(dot);
    thread_local std::unordered_map<std::u16string, Extension, TextHash, TextEqual> met;
    auto found = met.find(viewOf(extension));
    if (found == met.end() || !found->second.facts) {
        // Bounded: a folder of made-up extensions does not grow it past this.
        if (met.size() >= 4096) met.clear();
        Extension known = sharedExtension(extension.toString(), stem, name.toString());
        found = met.insert_or_assign(std::u16string(viewOf(extension)), std::move(known)).first;
    }
    if (found->second.needsDatabase(stem) || !found->second.facts) return fromDatabase();
    return *found->second.facts;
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
