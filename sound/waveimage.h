#pragma once
// In-memory RIFF/WAVE images: 16-bit stereo PCM at 44 100 frames per second,
// a 44-byte header followed by exactly the frames its data size declares.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int kFramesPerSecond = 44100;
inline constexpr int kFramesPerHundredth = 441;
inline constexpr int kHeaderSize = 44;

#pragma pack(push, 1)
struct WaveHeader {
    char riffTag[4];
    uint32_t riffSize;
    char waveTag[4];
    char fmtTag[4];
    uint32_t fmtSize;
    uint16_t audioFormat;
    uint16_t channels;
    uint32_t framesPerSecond;
    uint32_t bytesPerSecond;
    uint16_t bytesPerFrame;
    uint16_t bitsPerSample;
    char dataTag[4];
    uint32_t dataSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveHeader) == kHeaderSize);

// Fills every constant field; both sizes 0.
void BuildWaveHeader(WaveHeader &header);

// Lengths of sounds. The engines and files count hundredths of a second
// (441 frames each); only the pitch grid's length field counts milliseconds.
using Hundredths = uint32_t;
using Milliseconds = int32_t;

// Sizes of a sound of `hundredths` hundredths of a second, checked in signed
// 32-bit arithmetic: "Integerüberlauf" above 1 217 394 hundredths, and
// "Fehler bei Bereichsprüfung" for a count that is negative as a signed
// 32-bit number.
struct WaveSizes {
    int32_t frames;
    int32_t dataSize;
    int32_t riffSize;
};
WaveSizes SizesFor(Hundredths hundredths);
void SetWaveSizes(WaveHeader &header, const WaveSizes &sizes);

// The largest length a WAV image can hold: 1 217 394 hundredths (3 h 22 min 53.94 s).
inline constexpr Hundredths kMaxHundredths = 1217394;

// The memory stream of one image. Created and owned by one renderer call.
class WaveImage;
// A new image holding just the header for a sound of `hundredths`, with room
// for its frames; the sizes are checked (errors as SizesFor) before anything
// is allocated; "Expandieren des Speicher-Stream ..." when memory runs out.
WaveImage NewWaveImage(Hundredths hundredths);
// An image for a run of `frames` frames (0 .. 536 870 911) cut from a longer
// sound: its header declares just them.
WaveImage NewFramesImage(int32_t frames);

class WaveImage {
public:
    // Writes the header; nothing else.
    explicit WaveImage(const WaveHeader &header, int32_t reserveFrames = 0);

    // Appends one frame, left then right.
    void appendFrame(int16_t left, int16_t right)
    {
        char *p = grow(4);
        p[0] = char(uint16_t(left) & 0xFF);
        p[1] = char(uint16_t(left) >> 8);
        p[2] = char(uint16_t(right) & 0xFF);
        p[3] = char(uint16_t(right) >> 8);
    }
    // Appends frames that carry the same sample on both channels.
    void appendMono(const int16_t *samples, int32_t count);
    // Appends the first `frames` frames another image stores (0 .. its stored frames).
    void appendFramesOf(const WaveImage &other, int32_t frames);

    std::string_view bytes() const { return {m_data.get(), m_size}; }
    const char *data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    // Frames stored behind the header.
    int32_t storedFrames() const { return int32_t((m_size - kHeaderSize) / 4); }
    // Frames the header declares.
    int32_t declaredFrames() const;
    int16_t left(int32_t frame) const;
    int16_t right(int32_t frame) const;

    // Writes the whole image to a file, creating or replacing it; raises
    // FileCreateError when the file cannot be written completely, and an
    // earlier file of that name then stays as it was.
    void saveToFile(const std::string &fileName) const;

    WaveImage(WaveImage &&) = default;
    WaveImage &operator=(WaveImage &&) = default;
    WaveImage(const WaveImage &other);
    WaveImage &operator=(const WaveImage &other);

private:
    char *grow(size_t n);
    void reserve(size_t capacity);

    // Grown without zeroing first: every byte is written right after.
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
