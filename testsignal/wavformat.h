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
// Everything before the samples (nothing for raw files).
std::string FileHeader(const StreamFormat &format, int64_t frames, Container container);
// What follows the samples: a pad byte after an odd-sized data chunk.
std::string FileTrailer(const StreamFormat &format, int64_t frames, Container container);
// Whether the header is RF64's.
bool IsRf64(const StreamFormat &format, int64_t frames);

} // namespace testsignal
