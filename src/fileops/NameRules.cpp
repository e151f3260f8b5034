#include "fileops/NameRules.h"

bool isAcceptableName(const QString& name) {
    if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char(':')) && !name.contains(QChar(u'\0'));
}

TextRange filenameStemRange(const QString& name, bool directory) {
    if (directory) return {0, int(name.size())};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return {0, int(dot > 0 ? dot : name.size())};
}
