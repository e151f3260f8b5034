/*
 * Judges a typed name and finds the stretches of it to mark; the refusal relies on the same
 * control character search that is offered to callers.
 */
#include "fileops/NameRules.h"

#include <algorithm>

std::optional<QString> nameRefusal(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("Enter a name.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\u201C.\u201D names this folder and \u201C..\u201D the folder above: enter another name.");
    if (name.contains(QLatin1Char('/'))) return QStringLiteral("Enter a name without /.");
    // NUL is also below 0x20, so this check must come before the general one to give its own
    // sentence.
    if (name.contains(QChar(u'\0'))) return QStringLiteral("Enter a name without a NUL character.");
    if (controlCharacterRange(name).length > 0)
        return QStringLiteral("Enter a name without line breaks, tabs or other control characters.");
    return std::nullopt;
}

TextRange controlCharacterRange(const QString& name) {
    const auto control = [](QChar character) {
        const char16_t code = character.unicode();
        return code < 0x20 || (code >= 0x7f && code <= 0x9f);
    };
    const auto first = std::find_if(name.begin(), name.end(), control);
    // Starts where the first search stopped: "a\t\nb" gives start 1, length 2; "ab" gives start 2,
    // length 0.
    const auto end = std::find_if_not(first, name.end(), control);
    return {int(first - name.begin()), int(end - first)};
}

TextRange filenameStemRange(const QString& name, bool directory) {
    if (directory) return {0, int(name.size())};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot (0) and no dot (-1) both select the whole name.
    return {0, int(dot > 0 ? dot : name.size())};
}
