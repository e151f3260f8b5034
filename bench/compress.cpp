// Compress against the system's `zip -r -y -q` at the same level (6, zip's own), on the same data
// in the same run. Three shapes users meet: many small files (20,000 text files of 1 to 8 KiB in
// 200 folders), a few large ones (three files of 96 MiB: one of text, one half compressible, one
// of noise) and a mixed tree (a source tree of 3,000 files, 40 pictures of 1 MiB and two videos of
// 48 MiB). Best of three each; prints one line per shape and, last, the largest ratio of our time
// to zip's.
//
//   bench_compress [folder-to-work-in [shape number, 1 to 3]]
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BestTime.h"
#include "fileops/ExplorerCompression.h"
#include "platform/NativePath.h"

namespace {

enum class Kind { text, half, noise };

// Bytes that compress as text does (words from a small vocabulary), as half of them do, or not at
// all.
std::vector<char> block(Kind kind, size_t size, unsigned seed) {
    static const char* const words[] = {"the ", "folder ", "archive ", "of ", "items ", "return ", "int ", "value ",
                                        "{\n", "}\n", "for ", "while ", "name ", "= ", "; ", "data\n"};
    // The seed is fixed and the standard defines what this generator yields, so a kind, size and
    // seed give the same bytes on every run.
    std::mt19937 random(seed);
    std::vector<char> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // Half data alternates by stretches of 4 KiB: words from byte 0, noise from 4096, words
        // again from 8192. A word begun at 4094 may run a few bytes past the border, and the noise
        // then starts after it.
        if (kind == Kind::noise || (kind == Kind::half && (bytes.size() / 4096) % 2 == 1)) {
            bytes.push_back(char(random()));
            continue;
        }
        const char* word = words[random() % 16];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    // The last word may overshoot the size asked for; the excess is cut here.
    bytes.resize(size);
    return bytes;
}

// Fills the file by going round `bytes` as often as needed, so `bytes` must not be empty when
// `size` is above zero. 96 MiB from a block of 8 MiB takes twelve passes.
void writeFile(const QByteArray& path, const std::vector<char>& bytes, size_t size) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (size_t written = 0; written < size;) {
        // One write goes at most to the end of the block. After a short write the offset, taken
        // from `written`, resumes at the very next byte.
        const ssize_t done = ::write(fd, bytes.data() + written % bytes.size(),
                                     std::min(size - written, bytes.size() - written % bytes.size()));
        if (done <= 0) break;
        written += size_t(done);
    }
    ::close(fd);
}

void makeSmallFiles(const QByteArray& root) {
    const std::vector<char> text = block(Kind::text, size_t(1) << 20, 1);
    ::mkdir(root.constData(), 0755);
    for (int folder = 0; folder < 200; ++folder) {
        const QByteArray inner = root + "/notes " + QByteArray::number(folder);
        ::mkdir(inner.constData(), 0755);
        for (int file = 0; file < 100; ++file) {
            // Sizes spread over 1024 to 8191 bytes, the same on each run: file 1 of folder 0 gets
            // 1024 + 7919 % 7168 = 1775.
            const size_t size = 1024 + size_t(folder * 100 + file) * 7919 % (7 * 1024);
            // Each file of a folder starts elsewhere in the text: folder 1, file 2 at byte 165.
            // The furthest byte a slice can need lies near 12 KiB, well inside the 1 MiB block.
            std::vector<char> bytes(text.begin() + (folder * 131 + file * 17) % 4096, text.begin() + (folder * 131 + file * 17) % 4096 + size);
            writeFile(inner + "/note " + QByteArray::number(file) + ".txt", bytes, size);
        }
    }
}

void makeLargeFiles(const QByteArray& root) {
    ::mkdir(root.constData(), 0755);
    const size_t size = size_t(96) << 20;
    // The repeats lie 8 MiB apart, far beyond the 32 KiB deflate can look back, so repeating the
    // block does not make a file compress better.
    writeFile(root + "/log.txt", block(Kind::text, size_t(8) << 20, 2), size);
    writeFile(root + "/disk.img", block(Kind::half, size_t(8) << 20, 3), size);
    writeFile(root + "/video.mp4", block(Kind::noise, size_t(8) << 20, 4), size);
}

void makeMixedTree(const QByteArray& root) {
    const std::vector<char> text = block(Kind::text, size_t(1) << 20, 5);
    const std::vector<char> noise = block(Kind::noise, size_t(1) << 20, 6);
    ::mkdir(root.constData(), 0755);
    // Besides its sources each module gets an empty folder and a symbolic link, which zip stores
    // as such under -r and -y. From the second module on, /src exists already and its mkdir simply
    // fails.
    for (int module = 0; module < 30; ++module) {
        const QByteArray folder = root + "/src/module" + QByteArray::number(module);
        ::mkdir((root + "/src").constData(), 0755);
        ::mkdir(folder.constData(), 0755);
        ::mkdir((folder + "/empty").constData(), 0755);
        for (int file = 0; file < 100; ++file)
            writeFile(folder + "/file" + QByteArray::number(file) + (file % 2 ? ".cpp" : ".h"), text,
                      512 + size_t(module * 100 + file) * 104729 % (40 * 1024));
        (void)::symlink("file0.h", (folder + "/current.h").constData());
    }
    ::mkdir((root + "/pictures").constData(), 0755);
    // The pictures are identical, but zip compresses each entry by itself, so they shrink no more
    // than different ones would.
    for (int picture = 0; picture < 40; ++picture)
        writeFile(root + "/pictures/photo" + QByteArray::number(picture) + ".jpg", noise, size_t(1) << 20);
    ::mkdir((root + "/videos").constData(), 0755);
    for (int video = 0; video < 2; ++video)
        writeFile(root + "/videos/clip" + QByteArray::number(video) + ".mp4", noise, size_t(48) << 20);
}

// A missing archive, or an empty path, gives -1, which the table prints as -0.0 MiB.
qint64 archiveSize(const QByteArray& path) {
    struct stat facts {};
    return ::stat(path.constData(), &facts) == 0 ? qint64(facts.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The folder and all data and archives in it are removed when main returns.
    QTemporaryDir scratch(argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/bench-compress-XXXXXX"
                                   : QDir::tempPath() + "/bench-compress-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no folder to work in\n");
        return 1;
    }
    const QByteArray root = QFile::encodeName(scratch.path());
    struct Shape {
        const char* name;
        void (*make)(const QByteArray&);
    };
    const Shape shapes[] = {
        {"many small files (20,000 of 1-8 KiB)", makeSmallFiles},
        {"a few large files (3 of 96 MiB)", makeLargeFiles},
        {"a mixed tree (3,000 sources, 40 pictures, 2 videos)", makeMixedTree},
    };
    double worst = 0;
    int shapeNumber = 0;
    for (const Shape& shape : shapes) {
        // Counted before the test below, so skipped shapes keep their numbers: with "3" the third
        // shape still works in shape3.
        const QByteArray folder = root + "/shape" + QByteArray::number(++shapeNumber);
        if (argc > 2 && QByteArray(argv[2]) != QByteArray::number(shapeNumber)) continue;
        ::mkdir(folder.constData(), 0755);
        // The items are made once and serve both sides; the sync after them keeps their write-back
        // out of the timed runs.
        const QByteArray item = folder + "/items";
        shape.make(item);
        ::sync();
        const QByteArray reference = folder + "/reference.zip";
        // The old archive goes first in each run, since zip would update an existing one instead
        // of building it anew.
        const double zip = bestMilliseconds(3, [&] {
            ::unlink(reference.constData());
            QProcess run;
            run.setWorkingDirectory(QFile::decodeName(folder));
            run.start("/usr/bin/zip", {"-r", "-y", "-q", "-6", QFile::decodeName(reference), "--", "./items"});
            run.waitForFinished(-1);
        });
        // Kept outside the timed work: each run removes the archive of the one before, and the
        // last one stays to be measured.
        QByteArray made;
        const double ours = bestMilliseconds(3, [&] {
            if (!made.isEmpty()) ::unlink(made.constData());
            const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive({urlFromNativePath(item)});
            made = outcome.archive ? nativePath(*outcome.archive) : QByteArray();
            if (outcome.error) std::fprintf(stderr, "%s\n", qPrintable(outcome.error->message));
        });
        // Above 1 means ours was slower: 1500 ms against 1000 ms gives 1.50.
        const double ratio = ours / zip;
        worst = std::max(worst, ratio);
        std::printf("%-52s zip -r %8.0f ms (%6.1f MiB)   Compress %8.0f ms (%6.1f MiB)   ratio %.2f\n", shape.name, zip,
                    archiveSize(reference) / 1048576.0, ours, archiveSize(made) / 1048576.0, ratio);
        std::fflush(stdout);
    }
    std::printf("largest ratio %.2f\n", worst);
    return 0;
}
