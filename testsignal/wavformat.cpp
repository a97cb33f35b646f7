#include "testsignal/wavformat.h"

namespace testsignal {

namespace {

void Put(std::string &s, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

int BytesPerSample(const StreamFormat &f) { return f.bits / 8; }
bool IsFloat(const StreamFormat &f) { return f.bits == 32; }

// fmt and fact chunks with their headers, as readers expect them: 16-bit
// PCM plainly (Python's wave reads nothing else); floats as
// WAVE_FORMAT_IEEE_FLOAT with the cbSize that every non-PCM format carries
// (SoX warns without it, and about the extensible form of floats, which it
// misreads); 24 bits in the extensible form. Non-PCM data has a fact chunk
// (libsndfile warns without it).
std::string FormatChunks(const StreamFormat &f, int64_t frames, bool rf64)
{
    std::string s = "fmt ";
    const int block = f.channels * BytesPerSample(f);
    const int extra = f.bits == 16 ? 0 : IsFloat(f) ? 2 : 24;
    Put(s, uint64_t(16 + extra), 4);
    Put(s, f.bits == 16 ? 1 : IsFloat(f) ? 3 : 0xFFFE, 2);
    Put(s, uint64_t(f.channels), 2);
    Put(s, uint64_t(f.rate), 4);
    Put(s, uint64_t(f.rate) * uint64_t(block), 4);
    Put(s, uint64_t(block), 2);
    Put(s, uint64_t(f.bits), 2);
    if (IsFloat(f))
        Put(s, 0, 2); // no more
    if (extra == 24) {
        Put(s, 22, 2);
        Put(s, uint64_t(f.bits), 2);                 // valid bits
        Put(s, f.channels == 1 ? 0x4 : 0x3, 4);      // front centre; front left and right
        Put(s, 1, 4);                                // PCM, in the sub-format GUID
        s += std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    }
    if (f.bits != 16) {
        s += "fact";
        Put(s, 4, 4);
        Put(s, rf64 || frames > 0xFFFFFFFFll ? 0xFFFFFFFFull : uint64_t(frames), 4);
    }
    return s;
}

} // namespace

int64_t DataBytes(const StreamFormat &format, int64_t frames)
{
    return frames * format.channels * BytesPerSample(format);
}

bool IsRf64(const StreamFormat &format, int64_t frames, const std::string &chunks)
{
    const int64_t data = DataBytes(format, frames);
    const int64_t riff =
        4 + int64_t(FormatChunks(format, frames, false).size() + chunks.size()) + 8 + data + (data & 1);
    return riff > 0xFFFFFFFFll;
}

std::string FileHeader(const StreamFormat &format, int64_t frames, Container container, const std::string &extra)
{
    if (container == Container::Raw)
        return std::string();
    const int64_t data = DataBytes(format, frames);
    const bool rf64 = IsRf64(format, frames, extra);
    const std::string chunks = FormatChunks(format, frames, rf64) + extra;
    std::string s;
    if (!rf64) {
        s = "RIFF";
        Put(s, uint64_t(4 + int64_t(chunks.size()) + 8 + data + (data & 1)), 4);
        s += "WAVE" + chunks + "data";
        Put(s, uint64_t(data), 4);
        return s;
    }
    // RF64: the sizes live in ds64, the 32-bit fields say -1.
    const int64_t riff = 4 + (8 + 28) + int64_t(chunks.size()) + 8 + data + (data & 1);
    s = "RF64";
    Put(s, 0xFFFFFFFFull, 4);
    s += "WAVEds64";
    Put(s, 28, 4);
    Put(s, uint64_t(riff), 8);
    Put(s, uint64_t(data), 8);
    Put(s, uint64_t(frames), 8); // sample count, frames as in fact
    Put(s, 0, 4);                // no table
    s += chunks + "data";
    Put(s, 0xFFFFFFFFull, 4);
    return s;
}

std::string FileTrailer(const StreamFormat &format, int64_t frames, Container container)
{
    return container == Container::Wav && (DataBytes(format, frames) & 1) ? std::string(1, '\0') : std::string();
}

namespace {
// An INFO sub-chunk: its text NUL-terminated, padded to an even size.
std::string InfoText(const char *id, const std::string &text)
{
    std::string body = text + '\0';
    std::string s = id;
    Put(s, body.size(), 4);
    if (body.size() & 1)
        body += '\0';
    return s + body;
}
constexpr const char *kSweepPrefix = "quenlo sweep: ";
} // namespace

std::string SweepChunk(const SweepNote &note)
{
    const std::string comment = std::string(kSweepPrefix) + (note.exponential ? "exponential" : "linear")
                                + " f1=" + note.f1 + " f2=" + note.f2 + " seconds=" + note.seconds
                                + " fade_ms=" + note.fadeMs + " silence_ms=" + note.silenceMs;
    const std::string info = "INFO" + InfoText("ISFT", "quenlo-render") + InfoText("ICMT", comment);
    std::string s = "LIST";
    Put(s, info.size(), 4);
    return s + info;
}

bool ParseSweepComment(const std::string &comment, SweepNote &note)
{
    const std::string prefix = kSweepPrefix;
    if (comment.compare(0, prefix.size(), prefix) != 0)
        return false;
    SweepNote found;
    std::string rest = comment.substr(prefix.size());
    size_t at = 0;
    int seen = 0;
    bool kind = false;
    while (at < rest.size()) {
        size_t end = rest.find(' ', at);
        if (end == std::string::npos)
            end = rest.size();
        const std::string word = rest.substr(at, end - at);
        at = end + 1;
        const size_t equals = word.find('=');
        if (equals == std::string::npos) {
            if (word != "exponential" && word != "linear")
                return false;
            found.exponential = word == "exponential";
            kind = true;
            continue;
        }
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        std::string *field = key == "f1"           ? &found.f1
                             : key == "f2"         ? &found.f2
                             : key == "seconds"    ? &found.seconds
                             : key == "fade_ms"    ? &found.fadeMs
                             : key == "silence_ms" ? &found.silenceMs
                                                   : nullptr;
        if (field && field->empty() && !value.empty()) {
            *field = value;
            ++seen;
        }
    }
    if (!kind || seen != 5)
        return false;
    note = found;
    return true;
}

} // namespace testsignal
