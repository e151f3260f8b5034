#include "media/WaveformPeaks.h"

#include <algorithm>
#include <cmath>

WaveformPeaks::WaveformPeaks(qint64 length) : length(std::max<qint64>(1, length)), peaks(bucketCount, 0.0f) {}

void WaveformPeaks::add(const std::vector<const float*>& channels, qint64 frames) {
    // Every 8th frame of the file, wherever the decoder's chunks happen to start.
    for (qint64 offset = (8 - position % 8) % 8; offset < frames; offset += 8) {
        // 64-bit: position × 512 passes 2³¹ after about 70 seconds at 48 kHz.
        const qint64 bucket = std::min<qint64>(bucketCount - 1, (position + offset) * bucketCount / length);
        float& peak = peaks[bucket];
        for (const float* channel : channels) peak = std::max(peak, std::fabs(channel[offset]));
    }
    position += frames;
}
