#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QLockFile;

// Typed user defaults, one JSON file per suite under $XDG_CONFIG_HOME/tarnwell/.
// An absent key, an empty list and a list of one are three different things, and every value
// reads back with the type it was written with. Two running instances share the file: every
// write merges its one key into the file as it is on disk at that moment, under a lock file,
// and replaces the file atomically; every read notices a file changed by someone else and reads
// it again. A file that cannot be read as a JSON object is moved aside as "<file>.broken" and
// the suite starts empty rather than failing; the next save never overwrites it in place.
class Defaults {
public:
    static constexpr const char* standardSuite = "local.merrit.tarnwell";

    // The standard suite, shared by the whole process.
    static Defaults& standard();
    // A named suite, shared by every caller that names it.
    static Defaults& suite(const QString& name);
    // Drops every cached suite so the next access re-reads the files (tests). Saves still
    // queued by saveStringLater() are finished first.
    static void resetForTesting();

    QString suiteName() const { return name; }
    QString filePath() const;

    bool contains(const QString& key) const;
    // Each setter and remove answer whether the value reached the file; a failure is also
    // reported on standard error. The value is kept in memory for this process either way.
    bool remove(const QString& key);
    // Forgets every value and removes the suite's file, for a suite made for one task that must
    // leave nothing behind. False when the file stays.
    bool removeSuite();

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> numberValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QVariantList> list(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    // The stored value as Qt's variant (QVariantList / QVariantMap for the containers).
    QVariant value(const QString& key) const;

    bool setBool(const QString& key, bool value);
    // NaN and the infinities have no form in the file (JSON would keep them as null, which
    // reads back as no number at all): they are refused and the stored value stays.
    bool setNumber(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setList(const QString& key, const QVariantList& value);
    bool setDictionary(const QString& key, const QVariantMap& value);
    bool setValue(const QString& key, const QVariant& value);

    // setString() run on a queue of its own, for a value the main thread saves as it goes along
    // (the folder opened last): the save waits for the file's lock and syncs the file to disk,
    // which must not hold up the thread that asks. Queued saves run one after another in the
    // order they were asked for; reads see the value once its save has run.
    void saveStringLater(const QString& key, const QString& value);
    // Waits until every save queued so far has run (the program's end).
    static void finishSavesQueued();

    // Re-reads the file now (reads already notice a changed file by themselves).
    void reload();

    // Runs `change` with the suite's file locked against every other instance's writes and read
    // afresh, so that a collection can be read, changed and written back whole without losing
    // what another instance wrote in between: a single write merges only its own key, but a list
    // read before another instance's write and saved after it would undo that write. Reads and
    // writes inside `change` see and write the file as it is under the lock; a nested call just
    // runs. False, with `change` not run, when the lock could not be had.
    bool exclusively(const std::function<void()>& change);

    explicit Defaults(QString name);

private:
    // What identifies one version of the file on disk; a save replaces the file, so any
    // write by anyone changes it.
    struct Signature {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNanoseconds = 0;
        bool operator==(const Signature&) const = default;
    };

    QString lockFilePath() const;
    // Waits for the lock that every save of the suite's file takes; a lock left by a crashed
    // instance is taken over.
    bool takeFileLock(QLockFile& fileLock) const;
    Signature signatureOnDisk() const;
    // The file's object as it is now; a damaged file is moved aside and reads as empty.
    QJsonObject readFile(Signature& signature) const;
    void refreshIfChanged() const;
    bool write(const QString& key, const std::optional<QJsonValue>& value);
    QJsonValue stored(const QString& key) const;

    QString name;
    // Recursive: the reads and writes inside exclusively() take it again.
    mutable QRecursiveMutex lock;
    QLockFile* heldFileLock = nullptr;  // the file's lock while exclusively() runs
    mutable QJsonObject values;
    mutable Signature loaded;
};
