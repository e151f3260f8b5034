#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "common/TestDir.h"
#include "common/Waiting.h"
#include "media/AudioPreview.h"
#include "media/MediaDecoder.h"
#include "media/MediaEngine.h"
#include "media/VideoPreview.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"

// A player that plays nothing: tests read what was asked of it and say when an item ends,
// fails or moves on.
class FakeMediaEngine : public MediaEngine {
public:
    quint64 replaceCurrentItem(const std::optional<QUrl>& url) override {
        source = url;
        item = url ? ++lastItem : 0;
        rate = 0;
        time = 0;
        if (url) loads.append(*url);
        return item;
    }
    quint64 currentItem() const override { return item; }
    std::optional<QUrl> currentSource() const override { return source; }
    void play() override {
        if (item) rate = 1;
        ++plays;
    }
    void pause() override { rate = 0; }
    bool isPlaying() const override { return rate != 0; }
    double currentTime() const override { return time; }
    double itemDuration() const override { return item ? length : 0; }
    bool itemReady() const override { return item != 0 && ready; }
    void seek(double seconds) override {
        time = seconds;
        seeks.append(seconds);
    }
    void setVideoOutput(std::function<void(const QImage&)> shown) override { output = std::move(shown); }
    bool hasAudioOutput() const override { return audible; }

    // The current item plays to its end.
    void finish() {
        time = length;
        rate = 0;
        if (endOfItem) endOfItem(item);
    }
    void fail(quint64 which, const QString& error = {}) {
        if (itemFailed) itemFailed(which, error);
    }
    void fail(const QString& error = {}) { fail(item, error); }

    std::optional<QUrl> source;
    quint64 item = 0;
    quint64 lastItem = 0;
    double rate = 0;
    double time = 0;
    double length = 10;
    bool ready = true;    // items get ready at once; false: never
    bool audible = true;  // the computer has a sound output
    int plays = 0;
    // Where the pictures of a video go; a test hands frames to it.
    std::function<void(const QImage&)> output;
    QList<QUrl> loads;
    QList<double> seeks;
};

// Counts the posts of one notification.
struct PostCounter {
    explicit PostCounter(const QString& name) {
        connection = QObject::connect(&Notifications::center(), &Notifications::posted,
                                      [this, name](const QString& posted, QObject*, const QVariantMap&) {
                                          if (posted == name) ++count;
                                      });
    }
    ~PostCounter() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

// Both shared players on fake engines, alerts recorded, ffmpeg looked up where the test says.
class MediaTest : public testing::Test {
protected:
    void SetUp() override {
        Dialogs::startScript();
        Dialogs::clearRecords();
        auto audioEngine = std::make_unique<FakeMediaEngine>();
        auto videoEngine = std::make_unique<FakeMediaEngine>();
        audio = audioEngine.get();
        video = videoEngine.get();
        AudioPreview::shared().setEngineForTesting(std::move(audioEngine));
        VideoPreview::shared().setEngineForTesting(std::move(videoEngine));
        useNoFfmpeg();
    }
    void TearDown() override {
        AudioPreview::shared().stop();
        VideoPreview::shared().stop();
        // Ended processes report on the next turns; let them go before the next test.
        QTest::qWait(20);
        MediaDecoder::setCandidatesForTesting(std::nullopt);
        Dialogs::stopScript();
    }

    void useNoFfmpeg() { MediaDecoder::setCandidatesForTesting(QStringList{dir.path("no-such-ffmpeg")}); }

    // An executable shell script standing in for ffmpeg. "$out" names its output file.
    void useFakeFfmpeg(const QString& body) {
        const QString path = dir.path("fake-ffmpeg");
        QFile script(path);
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write(("#!/bin/sh\nfor out; do :; done\n" + body + "\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        MediaDecoder::setCandidatesForTesting(QStringList{path});
    }

    // The files in the private media folder now.
    static QStringList scratchFiles() {
        const auto folder = MediaScratch::folder();
        if (!folder) return {};
        return QDir(*folder).entryList(QDir::Files | QDir::Hidden);
    }

    QList<Dialogs::Record> alerts() const {
        QList<Dialogs::Record> found;
        for (const Dialogs::Record& record : Dialogs::records())
            if (record.kind == "alert") found.append(record);
        return found;
    }

    // A file of the test folder, made (empty) when it is not there: what the players are given is
    // a real file, as what a user clicks is.
    QUrl file(const QString& name) const {
        const QString path = dir.path(name);
        if (!QFile::exists(path)) QFile(path).open(QIODevice::WriteOnly);
        return QUrl::fromLocalFile(path);
    }

    TestDir dir;
    FakeMediaEngine* audio = nullptr;
    FakeMediaEngine* video = nullptr;
};

inline std::optional<QString> realFfmpeg() {
    MediaDecoder::setCandidatesForTesting(std::nullopt);
    return MediaDecoder::executable();
}

// Makes a media file with ffmpeg; false when it could not.
inline bool makeMedia(const QString& ffmpeg, const QStringList& arguments) {
    QProcess process;
    process.start(ffmpeg, QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
