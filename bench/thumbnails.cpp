// Thumbnails of 1,000 JPEG photos made here, through the thumbnail service (at most four at a
// time, each stored in the shared thumbnail folder), against `vipsthumbnail` over the same
// files with four workers; then a second pass of the service, which finds them cached. The
// shared folder is a private one for the run, so the first pass starts cold. Then 40 films,
// thumbnailed through the media helper, against ffmpeg run once per film, four at a time (as
// the desktop's thumbnailers run). Prints one line per figure, and last `ratio: N.NN` (our
// first pass over vipsthumbnail's).
//
//   bench_thumbnails [photo-count [film-count]]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <random>

#include "explorer/Entry.h"
#include "media/MediaThumbnails.h"

namespace {

constexpr int workers = 4;
constexpr QSize photoSize(2048, 1536);

// A photo-like picture: soft gradients with a little sensor noise, so the JPEG carries about
// as much detail as a real one (pure noise or flat colour would both mislead).
void makePhoto(const QString& path, int seed) {
    std::mt19937 random(seed);
    QImage photo(photoSize, QImage::Format_RGB32);
    const int hue = int(random() % 360);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int noise = int(random() % 17) - 8;
            const int r = (x * 255 / photo.width() + hue + noise) & 0xff;
            const int g = (y * 255 / photo.height() + noise) & 0xff;
            const int b = ((x + y) * 127 / photo.width() + hue / 2 + noise) & 0xff;
            line[x] = qRgb(r, g, b);
        }
    }
    photo.save(path, "jpeg", 85);
}

// One pass of the service over the entries; the seconds it took.
double servicePass(const QList<Entry>& entries) {
    QEventLoop loop;
    int done = 0;
    int pictures = 0;
    QElapsedTimer timer;
    timer.start();
    for (const Entry& entry : entries)
        MediaThumbnails::shared().request(entry, [&](const std::optional<QImage>& image) {
            pictures += image ? 1 : 0;
            if (++done == int(entries.size())) loop.quit();
        });
    if (done < int(entries.size())) loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (pictures != int(entries.size())) std::printf("warning: %d of %lld had no thumbnail\n", int(entries.size()) - pictures,
                                                     qlonglong(entries.size()));
    return seconds;
}

// vipsthumbnail over the same files, split among the same number of workers, each of them
// single-threaded; none when it is not installed or fails.
std::optional<double> vipsPass(const QStringList& files, const QString& output) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (program.isEmpty()) return std::nullopt;
    QDir().mkpath(output);
    QElapsedTimer timer;
    timer.start();
    QList<QProcess*> running;
    for (int worker = 0; worker < workers; ++worker) {
        QStringList arguments{QStringLiteral("-s"), QStringLiteral("640"), QStringLiteral("-o"),
                              output + QStringLiteral("/%s.jpg")};
        for (qsizetype i = worker; i < files.size(); i += workers) arguments.append(files[i]);
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        running.append(process);
    }
    bool ok = true;
    for (QProcess* process : running) {
        ok = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit &&
             process->exitCode() == 0 && ok;
        delete process;
    }
    return ok ? std::optional<double>(timer.nsecsElapsed() / 1e9) : std::nullopt;
}

// Runs the commands `workers` at a time; the seconds it took, none when one failed.
std::optional<double> runAll(const QString& program, const QList<QStringList>& commands) {
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (qsizetype next = 0; next < commands.size(); next += workers) {
        QList<QProcess*> running;
        for (qsizetype i = next; i < std::min<qsizetype>(next + workers, commands.size()); ++i) {
            auto* process = new QProcess;
            process->start(program, commands[i]);
            running.append(process);
        }
        for (QProcess* process : running) {
            ok = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit &&
                 process->exitCode() == 0 && ok;
            delete process;
        }
    }
    return ok ? std::optional<double>(timer.nsecsElapsed() / 1e9) : std::nullopt;
}

// Films of four to seven seconds in H.264 at 1280 x 720, made with ffmpeg (not measured).
QStringList makeFilms(const QString& ffmpeg, const QString& folder, int count) {
    QStringList films;
    QList<QStringList> commands;
    for (int i = 0; i < count; ++i) {
        films.append(folder + QStringLiteral("/film-%1.mp4").arg(i, 3, 10, QChar('0')));
        commands.append({"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(4 + i % 4), "-c:v",
                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", films.last()});
    }
    return runAll(ffmpeg, commands) ? films : QStringList();
}

// ffmpeg once per film, four at a time: a frame a tenth of the way in, scaled to 512 wide, as PNG.
std::optional<double> ffmpegPass(const QString& ffmpeg, const QStringList& films, const QString& output) {
    QDir().mkpath(output);
    QList<QStringList> commands;
    for (int i = 0; i < films.size(); ++i)
        commands.append({"-nostdin", "-v", "error", "-y", "-ss", "0.4", "-i", films[i], "-frames:v", "1", "-vf",
                         "scale=512:-2", output + QStringLiteral("/%1.png").arg(i)});
    return runAll(ffmpeg, commands);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    // A cache folder of our own: the first pass starts cold and the user's folder stays clean.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.path() + QStringLiteral("/cache")));
    const QString photos = root.path() + QStringLiteral("/photos");
    QDir().mkpath(photos);

    std::printf("bench_thumbnails: %d JPEG photos of %d x %d, %d workers\n", count, photoSize.width(),
                photoSize.height(), workers);
    QElapsedTimer making;
    making.start();
    QStringList files;
    for (int i = 0; i < count; ++i) files.append(photos + QStringLiteral("/photo-%1.jpg").arg(i, 4, 10, QChar('0')));
    for (int i = 0; i < count; ++i) QThreadPool::globalInstance()->start([path = files[i], i] { makePhoto(path, i); });
    QThreadPool::globalInstance()->waitForDone();
    std::printf("photos made in %.1f s (not measured)\n", making.nsecsElapsed() / 1e9);

    QList<Entry> entries;
    for (const QString& file : files) entries.append(Entry(QUrl::fromLocalFile(file)));
    // The photos were just written: both sides read them from the page cache alike.
    const std::optional<double> vips = vipsPass(files, root.path() + QStringLiteral("/vips"));
    const double first = servicePass(entries);
    const double second = servicePass(entries);

    // Films, through the media helper.
    const int filmCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    std::optional<double> filmsThrough, filmsByFfmpeg;
    if (!ffmpeg.isEmpty()) {
        const QString folder = root.path() + QStringLiteral("/films");
        QDir().mkpath(folder);
        const QStringList films = makeFilms(ffmpeg, folder, filmCount);
        QList<Entry> filmEntries;
        for (const QString& film : films) filmEntries.append(Entry(QUrl::fromLocalFile(film)));
        if (!films.isEmpty()) {
            filmsByFfmpeg = ffmpegPass(ffmpeg, films, root.path() + QStringLiteral("/ffmpeg"));
            filmsThrough = servicePass(filmEntries);
        }
    }

    std::printf("tarnwell first pass: %.2f s (%.1f ms a photo)\n", first, first * 1000 / count);
    // The memory cache keeps about thirty pictures; the rest come back from the shared folder.
    std::printf("tarnwell second pass, from memory and the shared folder: %.3f s (%.3f of the first)\n", second,
                second / first);
    if (filmsThrough && filmsByFfmpeg) {
        std::printf("films, %d of 1280 x 720 H.264, through the media helper: %.2f s (%.1f ms a film)\n", filmCount,
                    *filmsThrough, *filmsThrough * 1000 / filmCount);
        std::printf("ffmpeg once per film, %d at a time: %.2f s; films ratio: %.2f\n", workers, *filmsByFfmpeg,
                    *filmsThrough / *filmsByFfmpeg);
    } else {
        std::printf("films: ffmpeg is not installed or failed; no films measured\n");
    }
    if (vips) {
        std::printf("vipsthumbnail -s 640, %d workers: %.2f s (%.1f ms a photo)\n", workers, *vips, *vips * 1000 / count);
        std::printf("ratio: %.2f\n", first / *vips);
    } else {
        std::printf("vipsthumbnail: not installed (Debian package libvips-tools) or it failed; nothing was installed\n");
        std::printf("ratio: n/a\n");
    }
    return 0;
}
