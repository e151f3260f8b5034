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

namespace {

// "scheme:" at the start of an argument, as URLs begin; a path rarely does ("./a:b" never).
bool looksLikeURL(const QByteArray& argument) {
    const qsizetype colon = argument.indexOf(':');
    if (colon < 2) return false;  // one letter before the colon reads as a path
    for (qsizetype i = 0; i < colon; ++i) {
        const char c = argument[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return argument.mid(colon + 1).startsWith("//") || argument.left(colon).toLower() == "file";
}

}  // namespace

QList<QUrl> requestedItems(const QList<QByteArray>& arguments) {
    QList<QUrl> urls;
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (argument.isEmpty() || argument.startsWith('-')) continue;
        if (looksLikeURL(argument)) {
            const QUrl url = QUrl::fromEncoded(argument, QUrl::StrictMode);
            const bool local = url.isValid() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 &&
                               (url.host().isEmpty() || url.host() == QLatin1String("localhost")) &&
                               url.path().startsWith(QLatin1Char('/'));
            if (!local) {
                urls.append(url);
                continue;
            }
            QUrl file = url;
            file.setScheme(QStringLiteral("file"));
            file.setHost(QString());
            const QByteArray path = nativePath(file);
            // "%00" would cut the path short at the system call and reach some other item.
            if (!path.contains('\0')) urls.append(urlFromNativePath(standardizedNativePath(path)));
            continue;
        }
        const QByteArray absolute = argument.startsWith('/') ? argument : here + '/' + argument;
        urls.append(urlFromNativePath(standardizedNativePath(absolute)));
    }
    return urls;
}
