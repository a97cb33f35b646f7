/*
 * Draws a measured channel as a diagram and encodes it as a PNG in memory. The curves are gathered
 * first, because their lowest and highest levels set the scale that the grid, the labels and the
 * lines share. Everything is painted into one raster, later strokes over earlier ones, so the grid
 * comes before the curves. The finished raster is then packed into PNG chunks with their
 * checksums, and the bytes are returned as a string.
 */
#include "render/plotpng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace renderkit {

namespace {

struct Colour {
    uint8_t r, g, b;
};

// A white canvas stored row by row from the top left, y growing downwards.
class Raster {
public:
    Raster(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), Colour{255, 255, 255}) {}
    // Points outside the canvas are dropped, so lines and text may run over the edge.
    void dot(int x, int y, Colour c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    // A line `thickness` pixels wide, from (x0, y0) to (x1, y1).
    void line(double x0, double y0, double x1, double y1, Colour c, int thickness = 1)
    {
        // One step per pixel along the longer side leaves no gaps: (0, 0) to (10, 4) takes 10
        // steps and 11 points. At least one step keeps a line of no length from dividing by zero.
        const int steps = std::max(1, int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const int x = int(std::lround(x0 + t * (x1 - x0))), y = int(std::lround(y0 + t * (y1 - y0)));
            // A square around each point: thickness 3 covers -1 to +1, thickness 2 covers -1 and
            // 0.
            for (int dy = 0; dy < thickness; ++dy)
                for (int dx = 0; dx < thickness; ++dx)
                    dot(x + dx - thickness / 2, y + dy - thickness / 2, c);
        }
    }
    // Text in a 5×7 font drawn twice the size; the width it took.
    int text(int x, int y, const std::string &s, Colour c)
    {
        int at = x;
        for (char ch : s) {
            // A character without a glyph, such as the space, draws nothing but still takes its
            // place.
            const std::array<uint8_t, 7> *glyph = Glyph(ch);
            if (glyph)
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if ((*glyph)[size_t(row)] & (0x10 >> col))
                            for (int d = 0; d < 4; ++d)
                                dot(at + 2 * col + d % 2, y + 2 * row + d / 2, c);
            // Ten pixels of glyph and two of gap; textWidth must use the same 12, or labels lose
            // their alignment.
            at += 12;
        }
        return at - x;
    }
    static int textWidth(const std::string &s) { return 12 * int(s.size()); }

    int width, height;
    std::vector<Colour> pixels;

private:
    static const std::array<uint8_t, 7> *Glyph(char c)
    {
        // The position of a character here is the index of its glyph below, so a new letter goes
        // into both at the same place.
        static const std::string kChars = "0123456789-.kHzdBlev";
        static const std::array<uint8_t, 7> kGlyphs[] = {
            {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
            {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},
            {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
            {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
            {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
            {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},
            {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
            {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},
            {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
            {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},
        };
        const size_t at = kChars.find(c);
        return at == std::string::npos ? nullptr : &kGlyphs[at];
    }
};

// The CRC-32 that PNG asks for, with the reflected polynomial; the table is built once, at the
// first call.
uint32_t Crc(const std::string &bytes)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Highest byte first, as PNG and the zlib trailer want it: 900 becomes 00 00 03 84.
void Big32(std::string &s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The length counts the data alone, while the checksum covers type and data. The type must be four
// characters long.
std::string Chunk(const char *type, const std::string &data)
{
    std::string c;
    Big32(c, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    c += body;
    Big32(c, Crc(body));
    return c;
}

// The raster as a PNG: 8-bit RGB, every row unfiltered, the zlib stream of
// stored deflate blocks.
std::string Png(const Raster &r)
{
    std::string raw;
    // Each row is one filter byte and three bytes a pixel: 900 by 540 makes 2701 * 540 = 1458540
    // bytes.
    raw.reserve(size_t(r.height) * (1 + 3 * size_t(r.width)));
    for (int y = 0; y < r.height; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < r.width; ++x) {
            const Colour &c = r.pixels[size_t(y) * size_t(r.width) + size_t(x)];
            raw.push_back(char(c.r));
            raw.push_back(char(c.g));
            raw.push_back(char(c.b));
        }
    }
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes, so those 1458540 need 23 blocks, the last with
    // 16770. The test for at == 0 gives empty data its one closing block.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        // The first byte marks the last block; the length and its complement follow, low byte
        // first.
        z.push_back(char(last ? 1 : 0));
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        at += n;
        if (last)
            break;
    }
    // Adler-32 over the data before packing. The bytes must be read unsigned, or values from 128
    // up would be subtracted.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    Big32(z, (b << 16) | a);
    std::string header;
    Big32(header, uint32_t(r.width));
    Big32(header, uint32_t(r.height));
    // The length is given because the zero bytes would end the string early.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", z) + Chunk("IEND", "");
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

std::string ResponsePng(const analysis::ChannelResult &result, int width, int height)
{
    Raster r(width, height);
    const Colour grid{220, 220, 220}, black{0, 0, 0}, blue{20, 80, 200}, orange{220, 110, 0}, green{30, 150, 60};
    // The curves: the response, and the harmonics at the exciting frequency.
    std::vector<std::vector<std::pair<double, double>>> curves(3);
    // The harmonics are levels relative to the response, so they are added to it. Both tables are
    // read at the same index; a harmonic without a value becomes NAN, which breaks its curve.
    for (size_t i = 0; i < result.response.size(); ++i) {
        curves[0].emplace_back(result.response[i].frequency, result.response[i].levelDb);
        for (int k = 0; k < 2 && i < result.distortion.size(); ++k)
            if (const auto &h = result.distortion[i].harmonicDb[k])
                curves[size_t(1 + k)].emplace_back(result.response[i].frequency, result.response[i].levelDb + *h);
            else
                curves[size_t(1 + k)].emplace_back(result.response[i].frequency, NAN);
    }
    double low = 1e9, high = -1e9;
    for (const auto &c : curves)
        for (const auto &[f, db] : c)
            if (std::isfinite(db) && db > -200) {
                low = std::min(low, db);
                high = std::max(high, db);
            }
    // Still crossed over means that no usable point was found.
    if (low > high)
        low = -60, high = 10;
    low = std::floor(low / 10) * 10;
    high = std::ceil(high / 10) * 10;
    // Levels from -13.2 to -2.5 round to -20 and 0; that span of 20 is then widened downwards to
    // -40.
    if (high - low < 40)
        low = high - 40;
    const int left = 90, right = width - 30, top = 50, bottom = height - 50;
    // Three decades from 20 Hz to 20 kHz, hence the log of 1000. At width 900, 200 Hz lies a third
    // of the way along, at 90 + 260 = 350.
    auto px = [&](double f) { return left + (right - left) * std::log(f / 20) / std::log(1000.0); };
    auto py = [&](double db) { return bottom - (bottom - top) * (db - low) / (high - low); };
    for (double decade = 10; decade <= 10000; decade *= 10)
        for (int k = 1; k <= 9; ++k)
            if (decade * k >= 20 && decade * k <= 20000)
                r.line(px(decade * k), top, px(decade * k), bottom, grid);
    // Both ends are whole tens, so the last line falls exactly on the top edge.
    for (double db = low; db <= high; db += 10) {
        r.line(left, py(db), right, py(db), grid);
        const std::string t = Number(db) + " dB";
        r.text(left - 8 - Raster::textWidth(t), int(py(db)) - 7, t, black);
    }
    for (double f : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        const std::string t = f >= 1000 ? Number(f / 1000) + "k" : Number(f);
        r.text(int(px(f)) - Raster::textWidth(t) / 2, bottom + 8, t, black);
    }
    r.text(right - Raster::textWidth("Hz"), bottom + 28, "Hz", black);
    r.line(left, top, right, top, black);
    r.line(left, bottom, right, bottom, black);
    r.line(left, top, left, bottom, black);
    r.line(right, top, right, bottom, black);
    const Colour colours[] = {blue, orange, green};
    const char *names[] = {"level", "H2", "H3"};
    int legend = left;
    for (int k = 0; k < 3; ++k) {
        r.line(legend, 24, legend + 30, 24, colours[k], 3);
        legend += 40 + r.text(legend + 38, 17, names[k], black) + 20;
        // NAN stands for a lifted pen: a segment needs two usable points in a row, so gaps stay
        // open and a single point between gaps is not drawn.
        double lastF = 0, lastDb = NAN;
        for (const auto &[f, db] : curves[size_t(k)]) {
            const bool usable = std::isfinite(db) && db >= low && db <= high;
            if (usable && std::isfinite(lastDb))
                r.line(px(lastF), py(lastDb), px(f), py(db), colours[k], k == 0 ? 3 : 2);
            lastF = f;
            lastDb = usable ? db : NAN;
        }
    }
    return Png(r);
}

} // namespace renderkit
