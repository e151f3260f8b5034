#include "phone/PhoneName.h"

#include "platform/Notifications.h"

namespace PhoneName {

namespace {

// The phone's own name, none while it has given none.
std::optional<QString>& known() {
    static std::optional<QString> name;
    return name;
}

void change(const std::optional<QString>& name) {
    if (known() == name) return;
    known() = name;
    Notifications::center().post(QString::fromLatin1(changedNotification));
}

}  // namespace

QString generic() { return QStringLiteral("Android USB"); }

QString shown() { return known().value_or(generic()); }

void takeReply(const QStringList& words, const PhoneReply& reply) {
    if (!words.isEmpty() && words.first() == QLatin1String("scan")) {
        // A presence check names no phone; it only tells that none is there.
        if (reply.error) change(std::nullopt);
        return;
    }
    if (!reply.name) return;
    // The owner chose the name: it shows on one line, whatever line breaks it holds.
    const QString name = reply.name->simplified();
    change(name.isEmpty() || name == generic() ? std::nullopt : std::optional<QString>(name));
}

}  // namespace PhoneName
