#pragma once

#include <QList>

#include <vector>

// Gathers the peaks of a file's samples into 512 buckets as the chunks are decoded: for every
// 8th frame, the largest absolute sample of any channel, in the bucket of its position.
class WaveformPeaks {
public:
    static constexpr int bucketCount = 512;

    // `length`: the file's length in frames, above 0.
    explicit WaveformPeaks(qint64 length);

    // The next decoded chunk: `frames` samples of each channel.
    void add(const std::vector<const float*>& channels, qint64 frames);

    const QList<float>& values() const { return peaks; }

private:
    qint64 length;
    qint64 position = 0;
    QList<float> peaks;
};
