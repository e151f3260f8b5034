#include "phone/PhoneDate.h"

std::optional<QDateTime> phoneDate(const std::optional<QString>& text) {
    if (!text || text->size() < 15) return std::nullopt;
    const QDateTime date = QDateTime::fromString(text->left(15), QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!date.isValid()) return std::nullopt;
    return date;
}
