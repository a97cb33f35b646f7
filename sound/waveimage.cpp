/*
 * Builds WAV images in memory: the header comes first with its sizes already declared, then the
 * renderers append frames behind it. The sizes go through checked 32-bit arithmetic before any
 * memory is reserved. Whatever is appended passes through grow(), which extends the used size and
 * hands back the place to fill, so the frames follow each other without gaps. Declared and stored
 * frame counts agree only once all the frames have been appended.
 */
#include "sound/waveimage.h"

#include "base/errors.h"
#include "base/safefile.h"

#include <algorithm>
#include <cstring>
#include <new>

void BuildWaveHeader(WaveHeader &h)
{
    std::memcpy(h.riffTag, "RIFF", 4);
    h.riffSize = 0;
    std::memcpy(h.waveTag, "WAVE", 4);
    std::memcpy(h.fmtTag, "fmt ", 4);
    h.fmtSize = 16;
    h.audioFormat = 1;
    h.channels = 2;
    h.framesPerSecond = kFramesPerSecond;
    h.bytesPerSecond = kFramesPerSecond * 4;
    h.bytesPerFrame = 4;
    h.bitsPerSample = 16;
    std::memcpy(h.dataTag, "data", 4);
    h.dataSize = 0;
}

WaveSizes SizesFor(Hundredths hundredths)
{
    // The count is unsigned; read as a signed 32-bit value it must not be negative.
    const int32_t d = static_cast<int32_t>(hundredths);
    // The largest length, 1217394, gives 536870754 frames and 2147483016 bytes, which still fits
    // with the 36 added below; one hundredth more overflows in the multiplication by 4.
    const int32_t frames = checked::mul(d, kFramesPerHundredth);
    const int32_t dataSize = checked::mul(frames, 4);
    if (dataSize < 0)
        throw RangeError();
    // The RIFF size counts everything after its own field: the 44 header bytes less the first 8,
    // plus the data.
    const int32_t riffSize = checked::add(dataSize, 36);
    return {frames, dataSize, riffSize};
}

void SetWaveSizes(WaveHeader &h, const WaveSizes &s)
{
    h.dataSize = static_cast<uint32_t>(s.dataSize);
    h.riffSize = static_cast<uint32_t>(s.riffSize);
}

WaveImage NewWaveImage(Hundredths hundredths)
{
    WaveHeader header;
    BuildWaveHeader(header);
    const WaveSizes sizes = SizesFor(hundredths);
    SetWaveSizes(header, sizes);
    return WaveImage(header, sizes.frames);
}

WaveImage NewFramesImage(int32_t frames)
{
    WaveHeader header;
    BuildWaveHeader(header);
    const int32_t dataSize = checked::mul(frames, 4);
    SetWaveSizes(header, {frames, dataSize, checked::add(dataSize, 36)});
    return WaveImage(header, frames);
}

WaveImage::WaveImage(const WaveHeader &header, int32_t reserveFrames)
{
    // Room for the frames is taken in one go, so that appending the expected number never moves
    // the buffer.
    reserve(kHeaderSize + size_t(std::max(reserveFrames, 0)) * 4);
    std::memcpy(grow(kHeaderSize), &header, kHeaderSize);
}

WaveImage::WaveImage(const WaveImage &other) { *this = other; }

WaveImage &WaveImage::operator=(const WaveImage &other)
{
    if (this != &other) {
        // Emptied first, so that reserve() does not carry over bytes about to be overwritten; a
        // buffer already large enough is kept.
        m_size = 0;
        reserve(other.m_size);
        std::memcpy(grow(other.m_size), other.data(), other.m_size);
    }
    return *this;
}

void WaveImage::reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    try {
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size)
            std::memcpy(bigger.get(), m_data.get(), m_size);
        // The old buffer is released only after its bytes are copied; pointers into it from data()
        // or bytes() end here.
        m_data = std::move(bigger);
        m_capacity = capacity;
    } catch (const std::bad_alloc &) {
        throw OutOfMemoryError();
    }
}

char *WaveImage::grow(size_t n)
{
    // Written only at the end: the stream's position is its size.
    const size_t at = m_size;
    // Growing by at least half keeps many small appends cheap: a full buffer of 44 bytes that
    // needs 48 becomes 66.
    if (at + n > m_capacity)
        reserve(std::max(at + n, m_capacity + m_capacity / 2));
    m_size = at + n;
    return m_data.get() + at;
}

void WaveImage::appendFramesOf(const WaveImage &other, int32_t frames)
{
    const size_t n = size_t(frames) * 4;
    std::memcpy(grow(n), other.data() + kHeaderSize, n);
}

void WaveImage::appendMono(const int16_t *samples, int32_t count)
{
    char *p = grow(size_t(count) * 4);
    for (int32_t i = 0; i < count; ++i, p += 4) {
        const uint16_t s = uint16_t(samples[i]);
        // Low byte first, as WAV demands, whatever the machine's own byte order; the sample
        // appears twice, for left and right.
        const uint8_t frame[4] = {uint8_t(s & 0xFF), uint8_t(s >> 8), uint8_t(s & 0xFF), uint8_t(s >> 8)};
        std::memcpy(p, frame, 4);
    }
}

int32_t WaveImage::declaredFrames() const
{
    uint32_t dataSize;
    // The data size is the header's last field, bytes 40 to 43. memcpy reads it without asking for
    // alignment.
    std::memcpy(&dataSize, m_data.get() + 40, 4);
    return int32_t(dataSize / 4);
}

int16_t WaveImage::left(int32_t frame) const
{
    int16_t v;
    std::memcpy(&v, m_data.get() + kHeaderSize + size_t(frame) * 4, 2);
    return v;
}

int16_t WaveImage::right(int32_t frame) const
{
    int16_t v;
    std::memcpy(&v, m_data.get() + kHeaderSize + size_t(frame) * 4 + 2, 2);
    return v;
}

void WaveImage::saveToFile(const std::string &fileName) const
{
    if (!WriteFileAtomically(fileName, bytes()))
        throw FileCreateError(fileName);
}
