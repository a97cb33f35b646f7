// The deconvolution against systems whose answer is known exactly: the
// sweep as quenlo-render writes it, passed through a delay of a fraction of a
// sample (a long windowed sinc, computed here in the time domain), a gain, a
// polarity flip and noise at -80 dBFS.

#include "analysis/deconvolution.h"
#include "testsignal/testsignal.h"

#include "kit/systems.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <random>

using namespace analysis;

namespace {

constexpr int32_t kRate = 48000;

// The exponential sweep 20 Hz to 20 kHz, 1 s with 50 ms fades, mono floats.
std::vector<double> Sweep()
{
    testsignal::SignalSettings s;
    s.kind = testsignal::Kind::ExpSweep;
    s.f1 = {20, 0};
    s.f2 = {20000, 0};
    s.seconds = {1, 0};
    s.rate = kRate;
    s.bits = 32;
    s.channels = 1;
    s.fadeMs = {50, 0};
    testsignal::Renderer renderer(s);
    std::vector<float> samples(size_t(renderer.frames()));
    renderer.render(0, int32_t(samples.size()), reinterpret_cast<char *>(samples.data()));
    return {samples.begin(), samples.end()};
}

} // namespace

class TestDeconvolution : public QObject {
    Q_OBJECT

private slots:
    void impulseOfKnownSystems_data()
    {
        QTest::addColumn<double>("delay"); // samples
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("noiseDb");
        QTest::newRow("the sweep itself") << 0.0 << 1.0 << -400.0;
        QTest::newRow("12.34 ms, half, noise at -80 dBFS") << 12.34e-3 * kRate << 0.5 << -80.0;
        QTest::newRow("inverted, 3.25 samples") << 3.25 << -0.25 << -80.0;
        QTest::newRow("whole samples, inverted") << 700.0 << -2.0 << -400.0;
    }
    void impulseOfKnownSystems()
    {
        QFETCH(double, delay);
        QFETCH(double, gain);
        QFETCH(double, noiseDb);
        static const std::vector<double> sweep = Sweep();
        std::vector<double> recording = Delayed(sweep, delay, sweep.size() + 4800);
        std::mt19937_64 random(7);
        std::normal_distribution<double> noise(0.0, std::pow(10.0, noiseDb / 20));
        for (double &v : recording)
            v = gain * v + noise(random);

        const ImpulseResponse h = Deconvolve(recording, sweep, {20, 20000, kRate});
        const Peak peak = FindPeak(h);
        QVERIFY2(std::fabs(peak.position - delay) <= 1.0,
                 qPrintable(QString("latency %1 samples, expected %2").arg(peak.position).arg(delay)));
        QCOMPARE(peak.inverted, gain < 0);
        // A whole number of samples: the impulse's height is the gain.
        if (delay == std::floor(delay))
            QVERIFY2(std::fabs(peak.value / gain - 1) < 1e-3, qPrintable(QString("height %1").arg(peak.value)));
        // Elsewhere the response is quiet: the noise, far below the peak.
        double loudestElsewhere = 0;
        for (size_t i = 0; i < h.samples.size() / 2; ++i)
            if (std::fabs(double(i) - delay) > 200)
                loudestElsewhere = std::max(loudestElsewhere, std::fabs(h.samples[i]));
        QVERIFY2(loudestElsewhere < std::fabs(gain) * 1e-2, qPrintable(QString("%1 elsewhere").arg(loudestElsewhere)));
    }

    void recordingShorterThanTheSweep()
    {
        const std::vector<double> sweep(1000, 0.5), recording(999, 0.5);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Deconvolve(recording, sweep, {}));
    }
};

QTEST_APPLESS_MAIN(TestDeconvolution)
#include "tst_deconvolution.moc"
