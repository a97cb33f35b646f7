#pragma once
// The files test signals are written in: WAV (PCM for 16 bits, the
// extensible format for 24-bit integers, IEEE float for 32 bits, both with
// the fact chunk non-PCM data asks for), RF64 (EBU Tech 3306) when the RIFF
// size would pass 4 GiB, and headerless little-endian samples.

#include <cstdint>
#include <string>

namespace testsignal {

struct StreamFormat {
    int32_t rate = 48000;
    int channels = 2;
    int bits = 24; // 16, 24: integers; 32: float
};

enum class Container { Wav, Raw };

int64_t DataBytes(const StreamFormat &format, int64_t frames);
// Everything before the samples (nothing for raw files). `chunks`: whole
// chunks placed before the data (a LIST chunk, say).
std::string FileHeader(const StreamFormat &format, int64_t frames, Container container,
                       const std::string &chunks = std::string());
// What follows the samples: a pad byte after an odd-sized data chunk.
std::string FileTrailer(const StreamFormat &format, int64_t frames, Container container);
// Whether the header is RF64's.
bool IsRf64(const StreamFormat &format, int64_t frames, const std::string &chunks = std::string());

// What a measurement needs to know of the sweep a file holds.
struct SweepNote {
    bool exponential = true;
    std::string f1, f2;      // Hz, as given
    std::string seconds;     // the sweep, without the silence after it
    std::string fadeMs;      // at either end
    std::string silenceMs;   // after the sweep
};
// A LIST chunk of the standard INFO kind (which readers that do not use it
// pass over without a word): the program that wrote the file (ISFT) and the
// sweep's description (ICMT), "quenlo sweep: exponential f1=20 f2=20000
// seconds=10 fade_ms=50 silence_ms=1000".
std::string SweepChunk(const SweepNote &note);
// The description read back from an ICMT text; nothing if it is not one.
bool ParseSweepComment(const std::string &comment, SweepNote &note);

} // namespace testsignal
