// The pitch-grid engine: the table of all five modes against an independent
// computation, and grid-tone images against the documented formula.

#include "kit/fixtures.h"
#include "kit/reference.h"
#include "pitchgrid/pitchtable.h"
#include "pitchgrid/gridtone.h"
#include "base/errors.h"
#include "sound/audiooutput.h"
#include "sound/waveimage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Compares the pitch tables and grid tones of the program with a second computation kept in this
// file and in ref. ReferenceTable and ReferenceTone follow the formulas step by step, including
// where a value is rounded to double, because the comparisons are of whole cells and whole images.
// Data-driven tests run both sides over many inputs, while the worked tests pin single values that
// can be checked by hand. This constant marks a cell above the audible table's end, which the
// program shows as an empty text.
constexpr long long kEmpty = std::numeric_limits<long long>::min();

// The table straight from its description, as numbers.
std::vector<std::vector<long long>> ReferenceTable(int rows, int reference, bool decimal)
{
    // The ratios are the twelfth, twenty-fourth and two-hundredth root of two, cut to nine
    // decimals. With 13 or 25 rows the last row is the octave; with 200 rows it stops one step
    // short of it.
    const double ratio = rows == 13 ? 1.059463094 : rows == 25 ? 1.029302237 : 1.003471749;
    std::vector<std::vector<long long>> t(11);
    for (int c = 0; c < 11; ++c) {
        // Column 5 starts at the reference itself and each column doubles the one before: 440
        // gives 13.75 in column 0 and 14080 in column 10.
        double v = double(reference * 32) / double(1 << (10 - c));
        for (int r = 0; r < rows; ++r) {
            // Multiplied in extended precision and rounded to double at each row, so the error
            // builds up as in a table computed step by step. A single pow() could give other last
            // digits.
            if (r > 0)
                v = double((long double)v * (long double)ratio);
            t[c].push_back(v >= 22001 ? kEmpty : (long long)nearbyint(v));
        }
    }
    if (decimal)
        for (auto &col : t)
            for (int r = rows - 1; r >= 1; --r) {
                if (col[r] == kEmpty)
                    continue;
                const long long diff = col[r] - col[r - 1];
                // The limits are exclusive: 1682 to 1782 is exactly 100 and takes step 50, giving
                // 1800, while 1782 to 1888 is 106 and takes step 100, giving 1900. Distances up to
                // 10, and the negative ones of a negative reference, leave the value alone.
                const int step = diff > 1000 ? 1000 : diff > 500 ? 500 : diff > 100 ? 100 : diff > 50 ? 50
                                                                          : diff > 10 ? 10 : 0;
                if (step)
                    col[r] = (long long)nearbyintl((long double)col[r] / step) * step;
            }
    return t;
}

// A grid tone straight from its description.
QByteArray ReferenceTone(uint32_t duration, double f)
{
    // The duration is in hundredths of a second, 441 frames each at 44.1 kHz.
    const int32_t n = int32_t(duration) * 441;
    if (n == 0)
        return ref::Header(0);
    return ref::Image(n, [&](int32_t i) -> int64_t {
        if (i == n - 1)
            return 0;
        const double x = double((long double)i * (long double)f);
        // Rounded to a 4000 peak first and then multiplied by 8, as eight equal voices add up.
        // Rounding after the multiplication would give other samples.
        int32_t s = x == 0 ? 0 : 8 * int32_t(ref::Round(sinl((long double)x * ref::pi / 22050) * 32000 / 8));
        if (i < 500)
            s = s * i / 500;
        // The fade-out reaches 0 at frame n - 2, and the last frame is 0 anyway. In tones under
        // 1000 frames both fades act on the middle frames, one after the other, each cutting off
        // its fraction.
        if (i > (n - 2) - 500)
            s = s * (n - 2 - i) / 500;
        return s;
    });
}

int16_t FrameOf(const QByteArray &image, int frame)
{
    int16_t v;
    // Reads the left channel; memcpy because the sample's address need not be aligned.
    memcpy(&v, image.constData() + 44 + frame * 4, 2);
    return v;
}

} // namespace

class TestPitchGrid : public QObject {
    Q_OBJECT
private slots:
    void firstWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("with a note name") << "440 a1" << "440";
        QTest::newRow("no blank") << "466" << "466";
        QTest::newRow("leading blank") << " 440" << "";
        QTest::newRow("empty") << "" << "";
    }
    void firstWord()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QCOMPARE(Q(FirstWord(S(text))), first);
    }

    // Worked values, computed apart from the code with exact fractions rounded
    // to 64 and then 53 bits at every step: an octave of each subdivision
    // lands near, not on, twice the start.
    void stepFrequency_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("frequency");
        QTest::newRow("no step") << 0 << 13 << 440.0 << 440.0;
        QTest::newRow("negative: no step") << -3 << 13 << 440.0 << 440.0;
        QTest::newRow("one half tone") << 1 << 13 << 440.0 << 0x1.d229ec43b58c7p+8;
        // Just below 880, while the 24 quarter tones in the next row end just above it: the
        // shortened ratios err in different directions.
        QTest::newRow("twelve half tones") << 12 << 13 << 440.0 << 0x1.b7ffffe1f56a5p+9;
        QTest::newRow("24 quarter tones") << 24 << 25 << 440.0 << 0x1.b800003d5d0ebp+9;
        QTest::newRow("200 steps of 1/200") << 200 << 200 << 500.0 << 0x1.f4000334121ebp+9;
        QTest::newRow("from the lowest octave") << 7 << 13 << 27.5 << 0x1.49a0a784c0526p+5;
    }
    void stepFrequency()
    {
        QFETCH(int, steps);
        QFETCH(int, rows);
        QFETCH(double, start);
        QFETCH(double, frequency);
        // QCOMPARE accepts doubles that agree to about one part in 10^12, far finer than the four
        // parts in 10^9 by which twelve half tones miss 880.
        QCOMPARE(StepFrequency(steps, rows, start), frequency);
    }

    void tables_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("reference");
        // 3000 leaves whole columns empty, 0 makes each cell 0, and 1 rounds to 0 in the low
        // columns.
        for (const char *mode : {"Halbtöne", "Viertelstöne", "Dezimal Halb", "Dezimal Viertel", "Dezimal  1/20"})
            for (int reference : {440, 500, 442, 415, 1, 0, -440, 3000})
                QTest::addRow("%s at %d", mode, reference) << QString::fromUtf8(mode) << reference;
    }
    void tables()
    {
        QFETCH(QString, mode);
        QFETCH(int, reference);
        const PitchMode m = ModeOf(S(mode));
        PitchTable table = ComputePitchTable(m.rows, reference, !m.decimal);
        if (m.decimal)
            RoundDecimalTable(table);
        const auto expected = ReferenceTable(m.rows, reference, m.decimal);
        static const QStringList names{" a1", "", " h1", " c2", "", " d2", "", " e2", " f2", "", " g2", "", " a2"};
        for (int c = 0; c < 11; ++c)
            for (int r = 0; r < m.rows; ++r) {
                QString cell = expected[c][r] == kEmpty ? QString() : QString::number(expected[c][r]);
                // Note names belong to the reference octave of the plain half-tone table alone,
                // and they are added whatever the reference is.
                if (c == 5 && m.rows == 13 && !m.decimal && !cell.isEmpty())
                    cell += names[r];
                if (Q(table[c][r]) != cell)
                    QFAIL(qPrintable(QStringLiteral("cell %1,%2: %3, expected %4").arg(c).arg(r).arg(Q(table[c][r]), cell)));
            }
    }

    void workedColumns()
    {
        const PitchTable half = ComputePitchTable(13, 440, true);
        QCOMPARE(QTexts(half[5]), (QStringList{"440 a1", "466", "494 h1", "523 c2", "554", "587 d2", "622", "659 e2",
                                       "698 f2", "740", "784 g2", "831", "880 a2"}));
        QCOMPARE(QTexts(half[10]).mid(0, 8),
                 (QStringList{"14080", "14917", "15804", "16744", "17740", "18795", "19912", "21096"}));
        // The row after 21096 would be about 22350, beyond the limit of 22001, so the column ends
        // with five empty cells.
        QCOMPARE(QTexts(half[10]).mid(8), (QStringList{"", "", "", "", ""}));
        QCOMPARE(half[0][0], std::string("14"));

        PitchTable decimal = ComputePitchTable(13, 500, false);
        QCOMPARE(QTexts(decimal[6]), (QStringList{"1000", "1059", "1122", "1189", "1260", "1335", "1414", "1498", "1587",
                                          "1682", "1782", "1888", "2000"}));
        RoundDecimalTable(decimal);
        QCOMPARE(QTexts(decimal[6]), (QStringList{"1000", "1050", "1100", "1200", "1250", "1350", "1400", "1500", "1600",
                                          "1700", "1800", "1900", "2000"}));
        QCOMPARE(QTexts(decimal[5]), (QStringList{"500", "530", "560", "600", "630", "670", "710", "750", "790", "840",
                                          "890", "950", "1000"}));
    }

    void decimalRoundingTiesToEven()
    {
        // Distances 35, 25 and 15 all take step 10, so the quotients are 59.5, 58.5 and 11.5.
        // Halves go to the even neighbour: 60, 58 and 12.
        PitchTable t{{"560", "595"}, {"560", "585"}, {"100", "115"}};
        RoundDecimalTable(t);
        QCOMPARE(t[0][1], std::string("600"));
        QCOMPARE(t[1][1], std::string("580"));
        QCOMPARE(t[2][1], std::string("120"));
    }

    void tableErrors()
    {
        // 67108864 is 2^26; times 32 it is 2^31, one more than a 32-bit int holds.
        QVERIFY_THROWS_EXCEPTION(OverflowError, ComputePitchTable(13, 67108864, true));
        // Rounding 500 needs the distance to the cell before it, and that empty text is no number.
        PitchTable holes{{"", "500"}};
        try {
            RoundDecimalTable(holes);
            QFAIL("no error");
        } catch (const ConversionError &e) {
            QCOMPARE(Q(e.message()), QStringLiteral("'' ist kein gültiger Integerwert"));
        }
        QCOMPARE(QTexts(ComputePitchTable(13, 0, true)[3]), QStringList(13, "0"));
    }

    void modes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("toTop");
        QTest::addColumn<bool>("decimal");
        QTest::newRow("Halbtöne") << "Halbtöne" << 13 << false << false;
        QTest::newRow("Viertelstöne") << "Viertelstöne" << 25 << true << false;
        QTest::newRow("Dezimal Halb") << "Dezimal Halb" << 13 << false << true;
        QTest::newRow("Dezimal Viertel") << "Dezimal Viertel" << 25 << true << true;
        QTest::newRow("Dezimal  1/20") << "Dezimal  1/20" << 200 << true << true;
        QTest::newRow("unknown") << "Ganztöne" << 0 << false << false;
        // The decimal flag is set even where the mode is unknown; zero rows are what marks it as
        // unknown.
        QTest::newRow("unknown decimal") << "Dez" << 0 << false << true;
        QTest::newRow("case matters") << "halbtöne" << 0 << false << false;
    }
    void modes()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(bool, toTop);
        QFETCH(bool, decimal);
        const PitchMode m = ModeOf(S(text));
        QCOMPARE(m.rows, rows);
        QCOMPARE(m.toTop, toTop);
        QCOMPARE(m.decimal, decimal);
    }

    void sineSample()
    {
        QCOMPARE(int(SineSample(0)), 0);
        // The argument is frame times frequency, so 22050 is half a period and 11025 the positive
        // peak.
        QCOMPARE(int(SineSample(11025)), 4000);
        QCOMPARE(int(SineSample(440)), 251);
        QCOMPARE(int(SineSample(-11025)), -4000);
        // Voices count up to the first zero: two peaks of 4000 here, and none in the next line,
        // where the zero comes first.
        QCOMPARE(int(SineChordSample({11025, 11025, 0, 5, 5, 5, 5, 5})), 8000);
        QCOMPARE(int(SineChordSample({0, 11025, 11025, 11025, 11025, 11025, 11025, 11025})), 0);
        QCOMPARE(int(SineChordSample({440, 440, 440, 440, 440, 440, 440, 440})), 2008);
    }

    void toneImages_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("duration");
        for (double f : {440.0, 441.0, 27.5, 0.0, -440.0, 1000.5, 293.665, 22001.0})
            for (int d : {0, 1, 2, 100})
                QTest::addRow("%g Hz, %d", f, d) << f << d;
        for (double f : {440.0, 1.0, 1000.5, 293.665, 21096.0})
            QTest::addRow("%g Hz, 10 s", f) << f << 1000;
        // Typed frequencies whose sine lands next to a rounding tie far into the
        // tone (frames 334 757 and 411 783): only the full tie margin, the part
        // that grows with the argument included, keeps them exact.
        for (double f : {19473.22, 17610.214})
            QTest::addRow("%g Hz, 10 s, tie far out", f) << f << 1000;
    }
    void toneImages()
    {
        QFETCH(double, frequency);
        QFETCH(int, duration);
        std::array<double, 8> f;
        // Eight equal voices of at most 4000 give the full 32000, which matches the factor 8 in
        // ReferenceTone.
        f.fill(frequency);
        const QByteArray image = BytesOf(RenderGridChord(duration, f));
        const QByteArray expected = ReferenceTone(duration, frequency);
        QCOMPARE(image.size(), expected.size());
        QVERIFY(image == expected);
    }

    // Frequencies whose frame 600 lies within 1e-12 of a rounding tie: the
    // double-precision path must hand these to the extended formula.
    void toneImagesNearRoundingTies()
    {
        for (int m = 100; m < 4000; m += 97) {
            // Solves the sine formula backwards for a value of m + 0.5, then divides by 600 so
            // that frame 600 meets it. There the fade-out factor is 280/500, so one rounding step
            // off still shifts the sample by more than 4.
            const long double x = asinl((m + 0.5L) / 4000) * 22050 / ref::pi;
            const double f = double(x / 600);
            std::array<double, 8> voices;
            voices.fill(f);
            QVERIFY2(BytesOf(RenderGridChord(2, voices)) == ReferenceTone(2, f), qPrintable(QString::number(m)));
        }
    }

    void workedToneValues()
    {
        std::array<double, 8> f;
        f.fill(441);
        const QByteArray a = BytesOf(RenderGridChord(100, f));
        QCOMPARE(a.size(), 44 + 176400);
        // A period of 441 Hz is 100 frames, so frames 25 and 525 are both peaks. The first lies in
        // the fade-in, 32000 * 25 / 500 = 1600; the second is past it.
        QCOMPARE(FrameOf(a, 25), int16_t(1600));
        QCOMPARE(FrameOf(a, 525), int16_t(32000));
        QCOMPARE(FrameOf(a, 0), int16_t(0));
        QCOMPARE(FrameOf(a, 44098), int16_t(0));
        QCOMPARE(FrameOf(a, 44099), int16_t(0));
        f.fill(440);
        // 251 * 8 = 2008, and the fade-in at frame 1 leaves 2008 / 500, cut to 4.
        QCOMPARE(FrameOf(BytesOf(RenderGridChord(100, f)), 1), int16_t(4));
    }

    void chordVoicesEndAtTheFirstZero()
    {
        // The two voices of 1000 stand after a zero and must stay silent.
        const std::array<double, 8> chord{440, 660, 0, 1000, 1000, 0, 0, 0};
        const QByteArray image = BytesOf(RenderGridChord(2, chord));
        const QByteArray expected = ref::Image(882, [](int32_t i) -> int64_t {
            if (i == 881)
                return 0;
            int32_t s = i == 0 ? 0 : SineSample(double(i * 440.0L)) + SineSample(double(i * 660.0L));
            s = i < 500 ? s * i / 500 : s;
            return i > 880 - 500 ? s * (880 - i) / 500 : s;
        });
        QVERIFY(image == expected);
    }

    void sizeLimit()
    {
        std::array<double, 8> f;
        f.fill(440);
        // The first duration whose samples exceed a signed 32-bit size: 1217395 * 441 * 4 =
        // 2147484780 bytes. One hundredth less gives 2147483016, which still fits.
        QVERIFY_THROWS_EXCEPTION(OverflowError, RenderGridChord(1217395, f));
    }

    void holdLoopReplaysTheSameImage()
    {
        TestServices services;
        int checks = 0;
        // The condition is asked after a play, so two yes answers and a no make three plays. A
        // duration of 0 keeps the image to its bare header.
        PlayGridTone(0, 440, [&] { return ++checks < 3; });
        QCOMPARE(services.output.plays.size(), size_t(3));
        QCOMPARE(services.output.plays[0].image, ref::Header(0));
    }
};

// Creates a QCoreApplication but no windows, so the suite runs without a display.
QTEST_GUILESS_MAIN(TestPitchGrid)
#include "tst_pitchgrid.moc"
