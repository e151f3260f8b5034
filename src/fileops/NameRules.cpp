#include "fileops/NameRules.h"

std::optional<QString> nameRefusal(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("Enter a name.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\u201C.\u201D names this folder and \u201C..\u201D the folder above: enter another name.");
    if (name.contains(QLatin1Char('/'))) return QStringLiteral("Enter a name without /.");
    if (name.contains(QChar(u'\0'))) return QStringLiteral("Enter a name without a NUL character.");
    return std::nullopt;
}

TextRange filenameStemRange(const QString& name, bool directory) {
    if (directory) return {0, int(name.size())};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return {0, int(dot > 0 ? dot : name.size())};
}
