#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>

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

QString Pasteboard::quotedPaths(const QList<QUrl>& urls) {
    QStringList lines;
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? displayText(nativePath(url)) : url.toString();
        // Inside double quotes a shell still acts on $, ` and \ and a " ends the quotes:
        // escaped, a path pasted into a terminal stays one word and runs nothing.
        QString quoted;
        quoted.reserve(path.size() + 2);
        quoted += QLatin1Char('"');
        for (const QChar c : path) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
        lines.append(quoted);
    }
    return lines.join('\n');
}

int Pasteboard::writeFileUrls(const QList<QUrl>& urls) {
    auto* data = new QMimeData();
    data->setUrls(urls);
    data->setText(quotedPaths(urls));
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
    return count;
}

void Pasteboard::clear() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    writing = true;
    if (clipboard) clipboard->clear();
    writing = false;
    noteChange();
}

bool Pasteboard::canReadFileUrls() const { return !readFileUrls().isEmpty(); }

QList<QUrl> Pasteboard::readFileUrls() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    QList<QUrl> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.append(url);
    return files;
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
    if (const DragRunner& runner = dragRunner()) {
        const Qt::DropAction done = runner(drag, offered, preferred);
        // As the platform's drag does with the drags it ran.
        drag->deleteLater();
        return done;
    }
    return drag->exec(offered, preferred);
}

void setDragRunnerForTesting(DragRunner runner) { dragRunner() = std::move(runner); }
