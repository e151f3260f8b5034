#include "platform/TypeInfo.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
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

// Lookups are by extension and cached, as the database's glob matching is the expensive part.
TypeFacts factsFor(const QString& fileName) {
    static QMutex lock;
    static QHash<QString, TypeFacts> cache;
    const QString extension = TypeInfo::pathExtension(fileName).toLower();
    // Names without an extension can still match a whole-name glob ("Makefile"), so only
    // extensions are cached.
    if (!extension.isEmpty()) {
        QMutexLocker locker(&lock);
        auto found = cache.constFind(extension);
        if (found != cache.constEnd()) return *found;
    }
    static const QMimeDatabase database;
    TypeFacts facts;
    const QList<QMimeType> types = database.mimeTypesForFileName(fileName);
    if (!types.isEmpty()) {
        const QMimeType& type = types.first();
        facts.mimeName = type.name();
        facts.description = type.comment();
        facts.image = facts.mimeName.startsWith("image/");
        facts.audio = facts.mimeName.startsWith("audio/");
        facts.video = facts.mimeName.startsWith("video/");
        facts.text = facts.mimeName.startsWith("text/") || type.inherits("text/plain");
    }
    if (!extension.isEmpty()) {
        QMutexLocker locker(&lock);
        cache.insert(extension, facts);
    }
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
