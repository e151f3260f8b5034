#include "app/EntryModes.h"

#include <QDir>
#include <QFile>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"

EntryMode entryMode(const QStringList& arguments) {
    // The phone round trip wins when both switches are given.
    if (arguments.contains(QStringLiteral("--phone-parity-test"))) return EntryMode::phoneParityTest;
    if (arguments.contains(QStringLiteral("--self-test"))) return EntryMode::selfTest;
    return EntryMode::normal;
}

QList<QUrl> requestedItems(const QList<QByteArray>& arguments) {
    QList<QUrl> urls;
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (argument.isEmpty() || argument.startsWith('-')) continue;
        const QByteArray absolute = argument.startsWith('/') ? argument : here + '/' + argument;
        const QUrl url = urlFromNativePath(standardizedNativePath(absolute));
        if (fm.fileExists(url)) urls.append(url);
    }
    return urls;
}

QList<QUrl> requestedItems(const QStringList& arguments) {
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
        const QString path = standardizedPath(QDir::current().absoluteFilePath(argument));
        if (fm.fileExists(path)) urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}
