#include "phone/PhoneDate.h"

#include <QTimeZone>

namespace {

// Two ASCII digits as a number; -1 when they are not digits.
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

int twoDigits(QStringView text) {
    if (text.size() < 2 || !isDigit(text[0]) || !isDigit(text[1])) return -1;
    return (text[0].unicode() - '0') * 10 + (text[1].unicode() - '0');
}

// The zone that follows the time, in seconds east of UTC; none when the text names none.
std::optional<int> zoneOffset(QStringView zone) {
    if (zone == u"Z") return 0;
    if (zone.size() < 3 || (zone[0] != u'+' && zone[0] != u'-')) return std::nullopt;
    const int sign = zone[0] == u'-' ? -1 : 1;
    const int hours = twoDigits(zone.mid(1));
    QStringView rest = zone.mid(3);
    if (rest.startsWith(u':')) rest = rest.mid(1);
    const int minutes = rest.isEmpty() ? 0 : (rest.size() == 2 ? twoDigits(rest) : -1);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

std::optional<QDateTime> phoneDate(const std::optional<QString>& text) {
    if (!text || text->size() < 15) return std::nullopt;
    const QDateTime local = QDateTime::fromString(text->left(15), QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!local.isValid()) return std::nullopt;
    QStringView rest = QStringView(*text).mid(15);
    if (rest.startsWith(u'.')) {
        rest = rest.mid(1);
        while (!rest.isEmpty() && isDigit(rest[0])) rest = rest.mid(1);
    }
    // A phone that names its zone means that zone, not this computer's.
    if (const auto offset = zoneOffset(rest)) {
        const QTimeZone zone = *offset == 0 ? QTimeZone::utc() : QTimeZone(*offset);
        const QDateTime zoned(local.date(), local.time(), zone);
        if (zoned.isValid()) return zoned;
    }
    return local;
}

std::optional<double> phoneModified(const std::optional<double>& seconds) {
    if (!seconds || !(*seconds > 0) || !(*seconds < 253402300800.0)) return std::nullopt;
    return seconds;
}
