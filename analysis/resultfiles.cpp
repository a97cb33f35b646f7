/*
 * Turns measurement results into file contents held in strings, and reads a response table back;
 * nothing here touches the disk. The impulse responses become one interleaved WAV image, while the
 * two tables are built row by row with fixed decimals. The parser takes the same header line and
 * column order that the response writer emits, so those two must change together.
 */
#include "analysis/resultfiles.h"

#include "testsignal/wavformat.h"

#include <charconv>
#include <cstring>

namespace analysis {

namespace {


// Fixed decimals with a point, whatever the locale (the windows set the user's).
std::string Format(int decimals, double v)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

// Lowest byte first whatever the host's byte order: 0x3F800000, the bits of 1.0f, becomes 00 00 80
// 3F.
std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

} // namespace

std::string ImpulseWav(const std::vector<ChannelResult> &results, int32_t rate)
{
    // The longest impulse sets the file's length; shorter channels are filled up with zeros below.
    size_t frames = 0;
    for (const auto &r : results)
        frames = std::max(frames, r.impulse.size());
    const int channels = int(results.size());
    std::string file = testsignal::FileHeader({rate, channels, 32}, int64_t(frames), testsignal::Container::Wav);
    file.reserve(file.size() + frames * size_t(channels) * 4);
    // Frames outside, channels inside: WAV interleaves, so all channels' samples of one moment
    // stand together.
    for (size_t i = 0; i < frames; ++i)
        for (const auto &r : results) {
            const float v = i < r.impulse.size() ? r.impulse[i] : 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            file += Le32(bits);
        }
    return file;
}

std::string ResponseCsv(const ChannelResult &r)
{
    std::string csv = "frequency_hz,level_db,phase_deg\n";
    for (const auto &p : r.response)
        csv += Format(4, p.frequency) + "," + Format(3, p.levelDb) + "," + Format(2, p.phaseDeg) + "\n";
    return csv;
}

std::string DistortionCsv(const ChannelResult &r)
{
    std::string csv = "frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_percent\n";
    for (const auto &p : r.distortion) {
        csv += Format(4, p.frequency);
        // A missing harmonic still writes its comma, so each row keeps six columns:
        // "1000.0000,-40.00,,,,1.0000" has H2 and the distortion only.
        for (const auto &h : p.harmonicDb)
            csv += "," + (h ? Format(2, *h) : std::string());
        csv += "," + (p.thdPercent ? Format(4, *p.thdPercent) : std::string()) + "\n";
    }
    return csv;
}

// All or nothing: one bad row refuses the whole text. A header without rows gives an empty list,
// not none.
std::optional<std::vector<ResponsePoint>> ParseResponseCsv(const std::string &text)
{
    const std::string header = "frequency_hz,level_db,phase_deg\n";
    if (text.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::vector<ResponsePoint> points;
    size_t at = header.size();
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        ResponsePoint p;
        const char *rest = line.data(), *last = line.data() + line.size();
        double *fields[] = {&p.frequency, &p.levelDb, &p.phaseDeg};
        for (int k = 0; k < 3; ++k) {
            const auto r = std::from_chars(rest, last, *fields[k]);
            // The first two numbers must be followed by a comma and the third by the line's end,
            // so a fourth column or a carriage return is refused.
            if (r.ec != std::errc() || (k < 2 ? r.ptr == last || *r.ptr != ',' : r.ptr != last))
                return std::nullopt;
            rest = r.ptr + 1;
        }
        // Written as a negation so that NaN, which from_chars accepts, is refused too.
        if (!(p.frequency > 0))
            return std::nullopt;
        points.push_back(p);
    }
    return points;
}

} // namespace analysis
