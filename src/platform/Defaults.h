#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// Typed user defaults, one JSON file per suite under $XDG_CONFIG_HOME/tarnwell/.
// An absent key, an empty list and a list of one are three different things, and every value
// reads back with the type it was written with. Writes are atomic; a file that cannot be read
// as a JSON object is moved aside and the suite starts empty rather than failing.
class Defaults {
public:
    static constexpr const char* standardSuite = "local.merrit.tarnwell";

    // The standard suite, shared by the whole process.
    static Defaults& standard();
    // A named suite, shared by every caller that names it.
    static Defaults& suite(const QString& name);
    // Drops every cached suite so the next access re-reads the files (tests).
    static void resetForTesting();

    QString suiteName() const { return name; }
    QString filePath() const;

    bool contains(const QString& key) const;
    void remove(const QString& key);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> numberValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QVariantList> list(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    // The stored value as Qt's variant (QVariantList / QVariantMap for the containers).
    QVariant value(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setNumber(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setList(const QString& key, const QVariantList& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    void setValue(const QString& key, const QVariant& value);

    // Re-reads the file, so values written by another process show up.
    void reload();

    explicit Defaults(QString name);

private:
    void load();
    void save() const;
    QJsonValue stored(const QString& key) const;

    QString name;
    QJsonObject values;
};
