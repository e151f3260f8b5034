/*
 * Turns the facts and size totals of a properties window into the words it shows. The functions
 * keep no state between calls and do no reading of their own: item texts come from the URLs, the
 * other rows from the facts or the summary passed in. Missing values become fixed words, and
 * totals known to be incomplete are marked as lower bounds. Dates go through two helpers that cut
 * the locale's long formats down to medium ones before formatting.
 */
#include "panels/PropertiesTexts.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "explorer/ByteCount.h"
#include "explorer/CountText.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

namespace PropertiesTexts {

namespace {

// Also compared against in permissions(), so whoever fills that fact must use exactly this word
// for a missing value.
const QString unavailable = QStringLiteral("Unavailable");

// Qt knows short and long styles; the medium time is the long time without its zone
// ("3:04:05 PM").
QString mediumTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The pattern takes the blanks before the zone and brackets around it too, so "h:mm:ss AP t"
    // becomes "h:mm:ss AP" with nothing left dangling.
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?"));
    format.remove(zone);
    return format.trimmed();
}

}  // namespace

QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Four d's are the weekday's full name; a day number has only one or two and stays. "dddd,
    // MMMM d, yyyy" loses "dddd, " here and ends as "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString itemName(const QUrl& url) {
    const QByteArray name = nativeName(url);
    if (name.isEmpty() || name == "/") return PlatformNouns::rootVolumeName;
    return displayText(name);
}

QString windowTitle(const QList<QUrl>& urls) {
    if (urls.size() == 1) return itemName(urls.first()) + QStringLiteral(" Properties");
    return countOf(urls.size(), QStringLiteral("Item"), QStringLiteral("Items")) + QStringLiteral(" Properties");
}

QString headerName(const QList<QUrl>& urls) {
    if (urls.size() == 1) return itemName(urls.first());
    return itemCount(urls.size()) + QStringLiteral(" selected");
}

QString pathText(const QUrl& url) { return displayText(nativePath(url)); }

QString pathLines(const QList<QUrl>& urls) {
    QStringList lines;
    for (const QUrl& url : urls) lines.append(pathText(url));
    return lines.join('\n');
}

QString shared(const QStringList& texts) {
    const QSet<QString> distinct(texts.begin(), texts.end());
    return distinct.size() == 1 ? *distinct.begin() : QStringLiteral("Multiple values");
}

QString date(const std::optional<QDateTime>& when) {
    if (!when) return unavailable;
    const QLocale locale = displayLocale();
    // Converted before it is split into date and time, so a moment near midnight is shown on the
    // local day.
    const QDateTime local = when->toLocalTime();
    return locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), mediumTimeFormat(locale));
}

QString location(const QUrl& url) {
    QByteArray path = nativePath(url);
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    // "/home/a/" has lost its trailing slash by now, so the last slash is at 5 and the answer is
    // "/home". For "/etc" it is at 0, which gives "/" rather than an empty text.
    const qsizetype slash = path.lastIndexOf('/');
    // The root has no folder above it: it is its own location.
    return displayText(slash <= 0 ? QByteArray("/") : path.left(slash));
}

QString access(const PropertiesFileFacts& facts) {
    // Both answers must be known: one unset flag makes the whole row unavailable, and the
    // dereferences below rely on this.
    if (!facts.readable || !facts.writable) return unavailable;
    if (*facts.readable && *facts.writable) return QStringLiteral("Read and write");
    if (*facts.readable) return QStringLiteral("Read-only");
    if (*facts.writable) return QStringLiteral("Write-only");
    return QStringLiteral("No read or write access");
}

QString attributes(const PropertiesFileFacts& facts) {
    if (facts.error) return unavailable;
    QStringList list;
    // An unset flag is left out just like a false one; only facts.error makes the row unavailable.
    if (facts.locked.value_or(false)) list.append(QStringLiteral("Locked"));
    if (facts.hidden.value_or(false)) list.append(QStringLiteral("Hidden"));
    if (facts.isSymbolicLink) list.append(QStringLiteral("Symbolic link"));
    return list.isEmpty() ? QStringLiteral("None") : list.join(QStringLiteral(", "));
}

QString permissions(const PropertiesFileFacts& facts) {
    if (facts.permissions == unavailable) return unavailable;
    return facts.permissions + QStringLiteral(" (POSIX)");
}

QString linkTarget(const PropertiesFileFacts& facts) {
    return facts.linkTarget.value_or(QStringLiteral("Not a symbolic link"));
}

QString opensWith(const QList<PropertiesFileFacts>& facts, const std::optional<QString>& defaultApplication) {
    if (facts.size() == 1 && facts.first().error) return unavailable;
    if (facts.size() == 1 && !facts.first().isDirectory)
        return defaultApplication.value_or(QStringLiteral("No default application"));
    // A single folder gets here too, as the branch above takes single files only. all_of is true
    // for an empty list, which therefore reads as folders.
    const bool allFolders =
        std::all_of(facts.begin(), facts.end(), [](const PropertiesFileFacts& item) { return item.isDirectory; });
    return allFolders ? QStringLiteral("Not applicable to folders") : QStringLiteral("Multiple file types");
}

QString size(const PropertiesSizeSummary& summary) {
    // Whatever could not be read is missing from the sum, so the total is a lower bound.
    const QString prefix = summary.unreadable > 0 ? QStringLiteral("At least ") : QString();
    return prefix + formatByteCountWithExact(summary.logicalBytes);
}

QString allocated(const PropertiesSizeSummary& summary) {
    // Size on disk has a second way to fall short: an item may be counted while its allocation is
    // unknown. The two size rows can therefore differ in their prefix.
    const bool partial = summary.unavailableAllocation > 0 || summary.unreadable > 0;
    return (partial ? QStringLiteral("At least ") : QString()) + formatByteCountWithExact(summary.allocatedBytes);
}

QString contains(const PropertiesSizeSummary& summary) {
    return countOf(summary.files, QStringLiteral("file"), QStringLiteral("files")) +
           QStringLiteral(", ") +
           countOf(summary.folders, QStringLiteral("subfolder"), QStringLiteral("subfolders"));
}

QString scanStatus(const PropertiesSizeSummary& summary, bool finished) {
    // The first matching case wins. While running, 3 files and 2 folders count as 5 items checked.
    // Once finished, unreadable items hide the message about missing allocation, as they make both
    // sizes partial.
    if (!finished)
        return QStringLiteral("Calculating\u2026 ") + itemCount(summary.files + summary.folders) +
               QStringLiteral(" checked");
    if (summary.unreadable > 0)
        return QStringLiteral("Partial size \u00B7 ") + itemCount(summary.unreadable) +
               QStringLiteral(" could not be read");
    if (summary.unavailableAllocation > 0)
        return QStringLiteral("Disk allocation unavailable for ") + itemCount(summary.unavailableAllocation);
    return QStringLiteral("Properties are read-only");
}

QString note() {
    return QStringLiteral(
        "Values are read from the file system. Folder sizes include hidden files and package contents; "
        "symbolic links are counted without following their targets, a file with several hard links counts "
        "once, and virtual file systems such as /proc and /sys are not measured. Blocks that files share "
        "(reflink copies on Btrfs or XFS) may be counted more than once in Size on disk.");
}

}  // namespace PropertiesTexts
