#pragma once
// The exact fast sine of both engines: Round(sin(x·π/22050) × w/8) over long
// runs of arguments, in double precision wherever that cannot change the
// rounded value, and by the extended (80-bit) formula everywhere else.
//
// The tie margin, derived once. Let θ = x·π/22050 and s = w/8; both paths
// approximate y = sin(θ)·s.
// - The extended formula rounds x·n·π and the quotient by 22050 to 64-bit
//   mantissas (sinl itself reduces its argument exactly): its result is off by
//   at most |s|·(θ·2^-62 + 2^-63).
// - The double path starts from an argument whose relative error is
//   `argumentError`: 2^-62 when it is the extended x reduced exactly, but
//   2^-53 when the engine's own argument is x rounded to double (the grid
//   engine's i·f), which at 10 s and 25 kHz moves θ by about 2e-10. On top
//   comes the path's own error `pathError`: one double reduction, scaling and
//   sine (a few 1e-16), or a rotation by the phase step that drifts by up to
//   1024 steps of a few 1e-16 each and inherits the step's own rounding
//   (about 1e-12) before it is restarted.
// A double value further than
//     |s|·(θmax·argumentError + pathError) + 1e-9
// from a rounding tie therefore rounds exactly like the extended one, at every
// argument up to θmax; the last term covers the scaling and the comparison.
// Values inside the margin (and values beyond 9e18) take the extended formula.

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace exactsine {

inline constexpr int32_t kHalfRate = 22050;
inline constexpr int32_t kPeriod = 2 * kHalfRate; // x steps per cycle of sin(x·π/22050)
inline constexpr double kRadiansPerX = M_PI / kHalfRate;
inline constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Relative argument errors and path errors of the margin above.
inline constexpr double kExtendedArgument = 1e-18; // 2^-62 with room
inline constexpr double kDoubleArgument = 3e-16;   // 2^-53 with room
inline constexpr double kDirectPath = 1e-14;
inline constexpr double kRotationPath = 1e-11;
// Frames between exact restarts of a rotation.
inline constexpr int32_t kChunk = 1024;

// The extended formula: Round(sin(((x × n) × π) / 22050) × w / 8), checked.
int64_t ExactPartial(long double x, int n, int32_t w);

// The margin for values y = sine × scale at arguments up to `largestRadians`.
double TieMargin(double scale, double largestRadians, double argumentError, double pathError);

// std::nearbyint in the default rounding mode (nearest, halves to even),
// without a library call where |y| < 2^51: adding 1.5 × 2^52 leaves no
// fraction bits, so the sum is rounded to a whole number by the addition itself.
inline double Nearest(double y)
{
    constexpr double kShift = 0x1.8p52;
    return std::fabs(y) < 0x1p51 ? (y + kShift) - kShift : std::nearbyint(y);
}

// Round(y) into `rounded` unless y lies within `margin` of a rounding tie or
// beyond what 64 bits hold; false then, and the caller takes the extended formula.
inline bool RoundClearOfTie(double y, double margin, int64_t &rounded)
{
    const double nearest = Nearest(y);
    if (0.5 - std::fabs(y - nearest) <= margin || std::fabs(nearest) > 9e18)
        return false;
    rounded = static_cast<int64_t>(nearest);
    return true;
}

// For whole arguments k = 0 .. 44099: Round(sin(k·π/22050) × w/8), or kNearTie
// where that value needs the extended formula at the frame's own argument.
inline constexpr int32_t kNearTie = INT32_MIN;
void FillPartialTable(int32_t w, double margin, std::vector<int32_t> &table);
// sin(k·π/22050) in double for k = 0 .. 44099, computed once.
const double *WholeSines();
// One entry of such a table: Round(sine × scale), or kNearTie within `margin`
// of a rounding tie or beyond 32 bits.
inline int32_t WholeSinePartial(double sine, double scale, double margin)
{
    const double y = sine * scale;
    const double nearest = Nearest(y);
    const bool nearTie = 0.5 - std::fabs(y - nearest) <= margin || std::fabs(nearest) > 2147483647.0;
    return nearTie ? kNearTie : static_cast<int32_t>(nearest);
}

// The one rotation loop of both engines: frame(i) for i = 0 .. count-1 in
// runs of kChunk frames, with restart(start) before each run, where the
// caller sets its rotations anew from an exactly reduced phase.
template <typename Restart, typename Frame>
void InRotationRuns(int32_t count, Restart restart, Frame frame)
{
    for (int32_t start = 0; start < count; start += kChunk) {
        restart(start);
        const int32_t end = count - start < kChunk ? count : start + kChunk;
        for (int32_t i = start; i < end; ++i)
            frame(i);
    }
}

// sin(θ0 + k·step) for k = 0, 1, 2, ... by rotation; restart() sets θ0 anew
// from an exactly reduced phase (every kChunk frames).
class Rotation {
public:
    Rotation() = default;
    explicit Rotation(double stepRadians) : m_sinStep(std::sin(stepRadians)), m_cosStep(std::cos(stepRadians)) {}
    void restart(double phaseRadians)
    {
        m_sine = std::sin(phaseRadians);
        m_cosine = std::cos(phaseRadians);
    }
    double sine() const { return m_sine; }
    void advance()
    {
        const double next = m_sine * m_cosStep + m_cosine * m_sinStep;
        m_cosine = m_cosine * m_cosStep - m_sine * m_sinStep;
        m_sine = next;
    }

private:
    double m_sinStep = 0, m_cosStep = 1, m_sine = 0, m_cosine = 1;
};

} // namespace exactsine
