#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "platform/NativePath.h"

Pasteboard& Pasteboard::general() {
    static Pasteboard* instance = new Pasteboard();  // lives as long as the process
    return *instance;
}

Pasteboard::Pasteboard() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] {
            if (!writing) noteChange();
        });
}

void Pasteboard::noteChange() { ++count; }

namespace {

// A control character: C0, DEL or C1. Pasted into a terminal such a character is a key (^U
// erases the line typed so far, a line feed runs it, ESC [201~ ends a bracketed paste), and
// echoed back, a C1 character written as UTF-8 is a command to some terminals (xterm).
bool isControlCharacter(char32_t point) { return point < 0x20 || (point >= 0x7f && point <= 0x9f); }

// One path as text: the path itself where text can hold it. Text cannot hold a path whose bytes
// are not UTF-8: such a path is written as its URL, which keeps the bytes percent-escaped, as
// GIO writes it, rather than shown with U+FFFD.
QString pathText(const QUrl& url) {
    if (!url.isLocalFile()) return url.toString();
    const QByteArray bytes = nativePath(url);
    const QString shown = displayText(bytes);
    return shown.toUtf8() == bytes ? shown : QString::fromLatin1(url.toEncoded());
}

bool holdsControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (isControlCharacter(c.unicode())) return true;
    return false;
}

// A byte as bash's $'...' and the shells that share it (zsh, ksh, POSIX since 2024) read it: the
// letter escapes `ls` also uses, else three octal digits, which no following character can
// lengthen.
void appendDollarQuotedByte(QString& word, unsigned char byte) {
    static const char letters[] = "abtnvfr";  // 7 to 13
    word += QLatin1Char('\\');
    if (byte >= 7 && byte <= 13) word += QLatin1Char(letters[byte - 7]);
    else word += QString::asprintf("%03o", byte);
}

// A path as one shell word that a shell takes literally and a terminal cannot act on. Printable
// characters stand as they are inside double quotes, where a shell still acts on $, ` and \ and a
// " ends the quotes: those are escaped. An interactive bash or zsh also expands ! there
// (history), and bash keeps a backslash before it in the word: a ! leaves the double quotes for
// single ones ("a"'!'"b"), which take it as it is. Control characters and bytes that are not
// UTF-8 never go in raw: they leave the double quotes for $'...' escapes ("a"$'\n'"b"), as
// `ls` quotes them. A shell without $'...' (dash before 0.5.13) reads those as plain text: the
// word is then not the path, but it still runs nothing.
QString shellWord(const QByteArray& path) {
    QString word;
    word.reserve(path.size() + 2);
    word += QLatin1Char('"');
    bool escaping = false;  // inside a $'...' run
    for (qsizetype at = 0; at < path.size();) {
        const int length = utf8SequenceLength(path, at);
        const char32_t point = length ? codePoint(path.constData() + at, length) : 0;
        const bool raw = length == 0 || isControlCharacter(point);
        if (raw != escaping) {
            word += raw ? QStringLiteral("\"$'") : QStringLiteral("'\"");
            escaping = raw;
        }
        if (raw) {
            for (const qsizetype end = at + std::max(length, 1); at < end; ++at)
                appendDollarQuotedByte(word, static_cast<unsigned char>(path[at]));
            continue;
        }
        at += length;
        if (point == U'!') {
            word += QStringLiteral("\"'!'\"");
            continue;
        }
        if (point == U'"' || point == U'\\' || point == U'$' || point == U'`') word += QLatin1Char('\\');
        if (QChar::requiresSurrogates(point)) {
            word += QChar(QChar::highSurrogate(point));
            word += QChar(QChar::lowSurrogate(point));
        } else {
            word += QChar(char16_t(point));
        }
    }
    if (escaping) word += QStringLiteral("'\"");
    word += QLatin1Char('"');
    return word;
}

}  // namespace

// The words go on one line, a space between them, as a terminal inserts files dropped onto it: a
// line feed between two paths would be a Return in a terminal, and the second path would run as
// a command (an executable among the items would start).
QString Pasteboard::quotedPaths(const QList<QUrl>& urls) {
    QStringList words;
    for (const QUrl& url : urls) words.append(shellWord(url.isLocalFile() ? nativePath(url) : url.toString().toUtf8()));
    return words.join(QLatin1Char(' '));
}

QString Pasteboard::quotedPaths(const QStringList& paths) {
    QStringList words;
    for (const QString& path : paths) words.append(shellWord(path.toUtf8()));
    return words.join(QLatin1Char(' '));
}

QString Pasteboard::plainPaths(const QList<QUrl>& urls) {
    QStringList lines;
    for (const QUrl& url : urls) {
        const QString path = pathText(url);
        // A line feed in a name would split it into two paths (and a paste into a terminal would
        // run the second line): such a name goes as its URL too, its control characters escaped.
        lines.append(url.isLocalFile() && holdsControlCharacter(path) ? QString::fromLatin1(url.toEncoded()) : path);
    }
    return lines.join('\n');
}

namespace {

const QString gnomeCopiedFilesType = QStringLiteral("x-special/gnome-copied-files");
const QString kdeCutSelectionType = QStringLiteral("application/x-kde-cutselection");
const QString uriListType = QStringLiteral("text/uri-list");

}  // namespace

QByteArray Pasteboard::gnomeCopiedFiles(const QList<QUrl>& urls, bool cut) {
    // Encoded URLs keep a name that is not UTF-8 as its percent-escaped bytes.
    QByteArray list = cut ? QByteArray("cut") : QByteArray("copy");
    for (const QUrl& url : urls) list += '\n' + url.toEncoded();
    return list;
}

namespace {

// The local files of a list of URIs, one a line (blank lines and what is not a local file
// skipped), from `start` on, until `most` of them are found (-1: all).
QList<QUrl> localFilesOfLines(const QByteArray& text, qsizetype start, qsizetype most) {
    QList<QUrl> files;
    while (start < text.size() && (most < 0 || files.size() < most)) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty()) continue;
        const QUrl url = QUrl::fromEncoded(line.toByteArray());
        if (url.isLocalFile()) files.append(url);
    }
    return files;
}

// What data holds under a format, in the form it holds it (the toolkit's own reading, without
// the conversion QMimeData::data() adds).
struct StoredForm : QMimeData {
    static QVariant of(const QMimeData* data, const QString& format) {
        return (data->*&StoredForm::retrieveData)(format, QMetaType(QMetaType::QByteArray));
    }
};

// The URI list as the data holds it, read no further than `most` local files. A list set in
// this process is kept by the toolkit as URLs, which asking for its text would encode one by
// one; another program's list arrives as the bytes it sent, which asking for URLs would parse
// whole. So the list is taken in its own form: the toolkit's conversion is only for readers
// that want it all.
bool heldAsURLs(const QVariant& stored) {
    return stored.metaType().id() == QMetaType::QVariantList || stored.metaType().id() == QMetaType::QUrl;
}

QList<QUrl> localFilesOfURIList(const QMimeData* data, qsizetype most) {
    const QVariant stored = StoredForm::of(data, uriListType);
    const auto enough = [most](const QList<QUrl>& files) { return most >= 0 && files.size() >= most; };
    QList<QUrl> files;
    if (heldAsURLs(stored)) {
        const QVariantList urls = stored.metaType().id() == QMetaType::QUrl ? QVariantList{stored} : stored.toList();
        files.reserve(most < 0 ? urls.size() : std::min(most, urls.size()));
        for (qsizetype i = 0; i < urls.size() && !enough(files); ++i) {
            const QUrl url = urls.at(i).toUrl();
            if (url.isLocalFile()) files.append(url);
        }
        return files;
    }
    QByteArray list = stored.toByteArray();
    // Some programs end the list with a NUL, as the toolkit knows too.
    if (list.endsWith('\0')) list.chop(1);
    return localFilesOfLines(list, 0, most);
}

}  // namespace

ClipboardFiles Pasteboard::filesOf(const QMimeData* data, qsizetype most) {
    if (!data) return {};
    if (data->hasFormat(gnomeCopiedFilesType)) {
        const QByteArray text = data->data(gnomeCopiedFilesType);
        qsizetype firstLineEnd = text.indexOf('\n');
        if (firstLineEnd < 0) firstLineEnd = text.size();
        const QByteArrayView action = QByteArrayView(text).first(firstLineEnd).trimmed();
        if (action == "copy" || action == "cut") {
            // A list this program wrote holds the same URLs in both forms (see writeFileUrls): its
            // own are taken as they are, where parsing the text made each anew.
            const bool written = heldAsURLs(StoredForm::of(data, uriListType));
            ClipboardFiles files{written ? localFilesOfURIList(data, most) : localFilesOfLines(text, firstLineEnd + 1, most),
                                 action == "cut"};
            if (!files.urls.isEmpty()) return files;
        }
    }
    if (!data->hasUrls()) return {};
    // KDE writes "0" for a copy; only "1" marks a cut, and only beside a URI list.
    const bool cut = data->hasFormat(uriListType) && data->data(kdeCutSelectionType).trimmed() == "1";
    // Only as far as asked: a foreign clipboard may hold a hundred thousand URLs, and the question
    // asked at every change of a window needs one.
    return {localFilesOfURIList(data, most), cut};
}

int Pasteboard::writeFileUrls(const QList<QUrl>& urls, bool cut) {
    auto* data = new QMimeData();
    data->setUrls(urls);
    data->setText(plainPaths(urls));
    data->setData(gnomeCopiedFilesType, gnomeCopiedFiles(urls, cut));
    if (cut) data->setData(kdeCutSelectionType, QByteArray("1"));
    return writeData(data);
}

int Pasteboard::writeData(QMimeData* data) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    writing = true;
    if (clipboard) clipboard->setMimeData(data);
    else delete data;
    writing = false;
    // Our own write counts once, whether or not the platform reported it.
    noteChange();
    ownWriteCount = count;
    return count;
}

void Pasteboard::clear() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    writing = true;
    if (clipboard) clipboard->clear();
    writing = false;
    noteChange();
}

// Asked at every change of a window's state: the first file answers it, however many the
// clipboard holds.
bool Pasteboard::canReadFileUrls() const {
    if (answeredAt == count && !answerKept.hasExpired()) return answer;
    QClipboard* clipboard = QGuiApplication::clipboard();
    answer = !filesOf(clipboard ? clipboard->mimeData() : nullptr, 1).urls.isEmpty();
    answeredAt = count;
    answerKept = QDeadlineTimer(1000);
    return answer;
}

QList<QUrl> Pasteboard::readFileUrls() const { return readFiles().urls; }

ClipboardFiles Pasteboard::readFiles() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return filesOf(clipboard ? clipboard->mimeData() : nullptr);
}

bool Pasteboard::hasType(const QString& mimeType) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasFormat(mimeType);
}

QByteArray Pasteboard::data(const QString& mimeType) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data ? data->data(mimeType) : QByteArray();
}

namespace {

DragRunner& dragRunner() {
    static DragRunner runner;
    return runner;
}

}  // namespace

bool dragThresholdReached(QPointF from, QPointF to) {
    return std::hypot(to.x() - from.x(), to.y() - from.y()) >= 5.0;
}

Qt::DropAction runDrag(QDrag* drag, Qt::DropActions offered, Qt::DropAction preferred) {
    // The source's widget, and the drag and its data with it, may go while the drag runs.
    const QPointer<QDrag> running(drag);
    const QPointer<QMimeData> data(drag->mimeData());
    if (auto* lifetime = dynamic_cast<DragLifetime*>(data.data())) lifetime->dragStarted();
    Qt::DropAction done = Qt::IgnoreAction;
    if (const DragRunner& runner = dragRunner()) {
        done = runner(drag, offered, preferred);
        // As the platform's drag does with the drags it ran.
        if (running) running->deleteLater();
    } else {
        done = drag->exec(offered, preferred);
    }
    // A drop in one of our own windows names its widget as the target; another program's does not.
    if (auto* lifetime = dynamic_cast<DragLifetime*>(data.data()))
        lifetime->dragEnded(done, running && done != Qt::IgnoreAction && !running->target());
    return done;
}

void setDragRunnerForTesting(DragRunner runner) { dragRunner() = std::move(runner); }
