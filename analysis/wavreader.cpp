/*
 * Reads samples one channel at a time as doubles, from a WAV file or from memory, and gathers
 * peak, clipping and last sound on the way. The constructor walks the chunks up to the data and
 * settles the format, so that later reads rely on checked values. Each read then seeks to the
 * start of the data and goes through it block by block, so channels can be read repeatedly and in
 * any order. Reads on one reader share a single file position and must not overlap.
 */
#include "analysis/wavreader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace analysis {

namespace {

// Starts at the highest byte and shifts down to the lowest: 44 AC gives 0xAC44, which is 44100. Up
// to 8 bytes fit.
uint64_t Le(const unsigned char *p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

[[noreturn]] void NotWav(const std::string &path, const std::string &german, const std::string &english)
{
    throw FileProblem{path + ": " + german, path + ": " + english};
}

} // namespace

WavReader::WavReader(const std::string &path) : m_path(path)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
        // Taken at once, because building the strings below may change errno.
        const int error = errno;
        throw FileProblem{path + ": lässt sich nicht öffnen (" + std::strerror(error) + ")",
                          path + ": cannot be opened (" + std::strerror(error) + ")"};
    }
    unsigned char head[12];
    if (std::fread(head, 1, 12, m_file) != 12
        || (std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0)
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        NotWav(path, "keine WAV-Datei", "not a WAV file");
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    std::fseek(m_file, 0, SEEK_END);
    const long fileSize = std::ftell(m_file);
    std::fseek(m_file, 12, SEEK_SET);
    // -1 stands for a size not known. It stays so for an RF64 file without a ds64 chunk, and the
    // data is then taken to run to the end of the file.
    int64_t dataSize = -1, rf64Data = -1;
    bool format = false;
    int formatTag = 0, bits = 0, blockAlign = 0;
    // The chunks up to the data; what follows the data is of no interest.
    for (;;) {
        // The loop is left only at the data chunk or by throwing, so the file position is then at
        // the first sample.
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, m_file) != 8)
            NotWav(path, "keine Abtastwerte (kein data-Abschnitt)", "no samples (no data chunk)");
        const uint64_t size = Le(chunk + 4, 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            m_info.dataOffset = std::ftell(m_file);
            // An RF64 file puts 0xFFFFFFFF here when the size needs more than 32 bits; the real
            // one comes from the ds64 chunk, which must have been met before.
            dataSize = rf64 && size == 0xFFFFFFFFu ? rf64Data : int64_t(size);
            break;
        }
        // Both size checks come before the body is allocated: a damaged size field must not ask
        // for gigabytes. The second allows at most 16 MiB.
        if (int64_t(size) > int64_t(fileSize - std::ftell(m_file)))
            NotWav(path, "endet mitten im Kopf", "ends inside its header");
        if (size > (1u << 24))
            NotWav(path, "ein Abschnitt vor den Abtastwerten ist unmöglich groß", "a chunk before the samples is impossibly large");
        std::vector<unsigned char> body(size);
        if (std::fread(body.data(), 1, size, m_file) != size)
            NotWav(path, "endet mitten im Kopf", "ends inside its header");
        // Chunks are padded to an even length that their size leaves out: a body of 5 bytes takes
        // up 6. Without this skip the next chunk would be read one byte early.
        if (size & 1)
            std::fgetc(m_file);
        if (std::memcmp(chunk, "ds64", 4) == 0 && size >= 24) {
            // The data size follows the 8 bytes of the RIFF size.
            rf64Data = int64_t(Le(body.data() + 8, 8));
        } else if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = true;
            formatTag = int(Le(body.data(), 2));
            m_info.channels = int(Le(body.data() + 2, 2));
            m_info.rate = int32_t(Le(body.data() + 4, 4));
            blockAlign = int(Le(body.data() + 12, 2));
            bits = int(Le(body.data() + 14, 2));
            // The extensible form keeps the real tag at the start of its sub-format, so the tests
            // for 1 and 3 below serve both forms.
            if (formatTag == 0xFFFE && size >= 40)
                formatTag = int(Le(body.data() + 24, 2)); // the sub-format's first two bytes
        } else if (std::memcmp(chunk, "LIST", 4) == 0 && size >= 4 && std::memcmp(body.data(), "INFO", 4) == 0) {
            // The entries begin after the four letters INFO, each with 8 bytes of name and length.
            // One that runs past the chunk ends the search but does not refuse the file, as the
            // comment is optional.
            for (size_t p = 4; p + 8 <= size;) {
                const auto length = size_t(Le(body.data() + p + 4, 4));
                if (p + 8 + length > size)
                    break;
                // The text may end in a zero byte or fill its entry without one; strnlen handles
                // both.
                if (std::memcmp(body.data() + p, "ICMT", 4) == 0)
                    m_info.comment.assign(reinterpret_cast<const char *>(body.data() + p + 8),
                                          strnlen(reinterpret_cast<const char *>(body.data() + p + 8), length));
                p += 8 + length + (length & 1);
            }
        }
    }
    if (!format)
        NotWav(path, "kein Format (kein fmt-Abschnitt vor den Abtastwerten)", "no format (no fmt chunk before the samples)");
    const bool integers = formatTag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = formatTag == 3 && (bits == 32 || bits == 64);
    if (!integers && !floats)
        NotWav(path, "ein Format, das hier nicht gelesen wird (nur PCM mit 8 bis 32 Bit und Gleitkomma)",
               "a format not read here (PCM of 8 to 32 bits and floats only)");
    // 24-bit stereo must have blocks of 6 bytes; samples stored in wider containers are refused.
    // Passing this also means blockAlign is at least 1, which the division into frames below
    // needs.
    if (m_info.channels < 1 || m_info.rate < 1 || blockAlign != m_info.channels * bits / 8)
        NotWav(path, "ein widersprüchliches Format", "a format that contradicts itself");
    m_info.isFloat = floats;
    m_info.bytesPerSample = bits / 8;
    // A data size that runs past the end (a recording cut off) counts what is there.
    std::fseek(m_file, 0, SEEK_END);
    const int64_t there = std::ftell(m_file) - m_info.dataOffset;
    if (dataSize < 0 || dataSize > there)
        dataSize = there;
    // Rounds down, so a frame cut off at the end is dropped: 1001 bytes in blocks of 4 give 250
    // frames.
    m_info.frames = dataSize / blockAlign;
}

WavReader::~WavReader()
{
    if (m_file)
        std::fclose(m_file);
}

void WavReader::failRead() const
{
    throw FileProblem{m_path + ": lässt sich nicht lesen", m_path + ": cannot be read"};
}

// Calls visitSample(frame, value, full) for one channel in file order. `frames` must not exceed
// what the file holds, because a short read throws; readChannel limits it beforehand.
template <typename Visit>
void WavReader::visit(int channel, int64_t frames, Visit &&visitSample)
{
    const int bytes = m_info.bytesPerSample, block = bytes * m_info.channels;
    if (std::fseek(m_file, long(m_info.dataOffset), SEEK_SET) != 0)
        failRead();
    constexpr int64_t kFrames = 16384;
    std::vector<unsigned char> buffer(size_t(kFrames * block));
    // The negative extreme becomes exactly -1: 16 bits are divided by 32768, so 32767 ends just
    // below 1.
    const double scale = bytes == 1 ? 1.0 / 128 : 1.0 / double(int64_t(1) << (8 * bytes - 1));
    for (int64_t first = 0; first < frames; first += kFrames) {
        const int64_t count = std::min(kFrames, frames - first);
        if (std::fread(buffer.data(), size_t(block), size_t(count), m_file) != size_t(count))
            failRead();
        // Starts at the wanted channel's sample in the first frame and then steps by whole frames,
        // passing over the other channels.
        const unsigned char *p = buffer.data() + channel * bytes;
        for (int64_t i = 0; i < count; ++i, p += block) {
            double v;
            bool full;
            if (m_info.isFloat) {
                if (bytes == 4) {
                    float f;
                    std::memcpy(&f, p, 4);
                    v = f;
                } else {
                    std::memcpy(&v, p, 8);
                }
                if (!std::isfinite(v))
                    v = 0; // a broken sample counts as nothing
                full = std::fabs(v) >= 1;
            } else if (bytes == 1) {
                // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1 and 255 becomes
                // 0.9921875.
                v = (double(p[0]) - 128) * scale;
                full = p[0] == 0 || p[0] == 255;
            } else {
                const uint64_t raw = Le(p, bytes);
                const int shift = 64 - 8 * bytes;
                // Moves the sample's sign bit to the top of 64 bits and back, which spreads the
                // sign: the 24-bit 0xFFFFFF, shifted by 40, becomes -1 and not 16777215.
                const int64_t s = int64_t(raw << shift) >> shift;
                const int64_t top = (int64_t(1) << (8 * bytes - 1)) - 1;
                v = double(s) * scale;
                full = s >= top || s <= -top - 1;
            }
            visitSample(first + i, v, full);
        }
    }
}

// A negative `frames` means all, and a larger one than the file has is cut to its length, so `out`
// needs room for the smaller count only. A channel of zeros leaves lastSound at -1.
WavReader::Level WavReader::readChannel(int channel, double *out, int64_t frames)
{
    Level level;
    visit(channel, frames < 0 ? m_info.frames : std::min(frames, m_info.frames), [&level, out](int64_t i, double v, bool full) {
        if (out)
            out[i] = v;
        if (v != 0)
            level.lastSound = i;
        level.peak = std::max(level.peak, std::fabs(v));
        level.clipped = level.clipped || full;
    });
    return level;
}

// The channel number is ignored, as there is only one. The samples are held by reference, so the
// vector given to the constructor must outlive this object.
Samples::Level MemorySamples::readChannel(int, double *out, int64_t frames)
{
    Level level;
    const int64_t count = frames < 0 ? int64_t(m_samples.size()) : std::min<int64_t>(frames, int64_t(m_samples.size()));
    for (int64_t i = 0; i < count; ++i) {
        // NaN and infinity count as 0, as they do for float files, so that one broken sample
        // cannot spoil the peak or a later transform.
        const double v = std::isfinite(m_samples[size_t(i)]) ? double(m_samples[size_t(i)]) : 0.0;
        if (out)
            out[i] = v;
        if (v != 0)
            level.lastSound = i;
        level.peak = std::max(level.peak, std::fabs(v));
        level.clipped = level.clipped || std::fabs(v) >= 1;
    }
    return level;
}

} // namespace analysis
