#include "platform/Defaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <map>

namespace {

QMutex suitesLock;

std::map<QString, std::unique_ptr<Defaults>>& suites() {
    static std::map<QString, std::unique_ptr<Defaults>> all;
    return all;
}

QString configFolder() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    QString base = xdg.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(xdg);
    return base + "/tarnwell";
}

}  // namespace

Defaults::Defaults(QString name) : name(std::move(name)) { load(); }

Defaults& Defaults::standard() { return suite(standardSuite); }

Defaults& Defaults::suite(const QString& name) {
    QMutexLocker lock(&suitesLock);
    auto& all = suites();
    auto found = all.find(name);
    if (found == all.end()) found = all.emplace(name, std::make_unique<Defaults>(name)).first;
    return *found->second;
}

void Defaults::resetForTesting() {
    QMutexLocker lock(&suitesLock);
    suites().clear();
}

QString Defaults::filePath() const { return configFolder() + "/" + name + ".json"; }

void Defaults::reload() { load(); }

void Defaults::load() {
    values = {};
    QFile file(filePath());
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        values = document.object();
        return;
    }
    // Keep the damaged file for the user to inspect instead of overwriting it on the next save.
    const QString aside =
        filePath() + ".corrupt-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmsszzz");
    QFile::rename(filePath(), aside);
}

void Defaults::save() const {
    QDir().mkpath(configFolder());
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(values).toJson(QJsonDocument::Indented));
    file.commit();
}

QJsonValue Defaults::stored(const QString& key) const { return values.value(key); }

bool Defaults::contains(const QString& key) const { return values.contains(key); }

void Defaults::remove(const QString& key) {
    values.remove(key);
    save();
}

std::optional<bool> Defaults::boolValue(const QString& key) const {
    const QJsonValue v = stored(key);
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    return std::nullopt;
}

std::optional<double> Defaults::numberValue(const QString& key) const {
    const QJsonValue v = stored(key);
    if (v.isDouble()) return v.toDouble();
    if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<QString> Defaults::stringValue(const QString& key) const {
    const QJsonValue v = stored(key);
    if (v.isString()) return v.toString();
    return std::nullopt;
}

std::optional<QStringList> Defaults::stringList(const QString& key) const {
    const QJsonValue v = stored(key);
    if (!v.isArray()) return std::nullopt;
    QStringList result;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString()) return std::nullopt;
        result.append(item.toString());
    }
    return result;
}

std::optional<QVariantList> Defaults::list(const QString& key) const {
    const QJsonValue v = stored(key);
    if (!v.isArray()) return std::nullopt;
    return v.toArray().toVariantList();
}

std::optional<QVariantMap> Defaults::dictionary(const QString& key) const {
    const QJsonValue v = stored(key);
    if (!v.isObject()) return std::nullopt;
    return v.toObject().toVariantMap();
}

QVariant Defaults::value(const QString& key) const {
    if (!contains(key)) return {};
    return stored(key).toVariant();
}

void Defaults::setBool(const QString& key, bool value) {
    values.insert(key, value);
    save();
}

void Defaults::setNumber(const QString& key, double value) {
    values.insert(key, value);
    save();
}

void Defaults::setString(const QString& key, const QString& value) {
    values.insert(key, value);
    save();
}

void Defaults::setStringList(const QString& key, const QStringList& value) {
    values.insert(key, QJsonArray::fromStringList(value));
    save();
}

void Defaults::setList(const QString& key, const QVariantList& value) {
    values.insert(key, QJsonArray::fromVariantList(value));
    save();
}

void Defaults::setDictionary(const QString& key, const QVariantMap& value) {
    values.insert(key, QJsonObject::fromVariantMap(value));
    save();
}

void Defaults::setValue(const QString& key, const QVariant& value) {
    values.insert(key, QJsonValue::fromVariant(value));
    save();
}
