#include "pitchgrid/pitchtable.h"

#include "base/errors.h"
#include "base/numbertext.h"

#include <cmath>

QString FirstWord(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

double StepFrequency(int steps, int rows, double start)
{
    // Ten-digit approximations of the 12th, 24th and 200th root of 2.
    const double ratio = rows < 20 ? 1.059463094 : rows < 30 ? 1.029302237 : 1.003471749;
    double v = start;
    for (int i = 0; i < steps; ++i)
        v = static_cast<double>(static_cast<long double>(v) * static_cast<long double>(ratio));
    return v;
}

PitchTable ComputePitchTable(int rows, int32_t reference, bool noteNames)
{
    static const char *const names[13] = {" a1", nullptr, " h1", " c2", nullptr, " d2", nullptr,
                                          " e2", " f2", nullptr, " g2", nullptr, " a2"};
    PitchTable table(11, QStringList());
    for (int c = 10; c >= 0; --c) {
        const double base = static_cast<double>(checked::mul(reference, 32)) / static_cast<double>(1 << (10 - c));
        QStringList &column = table[c];
        column.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            const double v = StepFrequency(r, rows, base);
            if (v >= 22001) {
                column << QString();
                continue;
            }
            QString cell = QString::number(static_cast<qint64>(std::nearbyint(v)));
            if (c == 5 && rows == 13 && noteNames && names[r])
                cell += QLatin1String(names[r]);
            column << cell;
        }
    }
    return table;
}

void RoundDecimalTable(PitchTable &table)
{
    for (QStringList &column : table)
        for (qsizetype r = column.size() - 1; r >= 1; --r) {
            if (column[r].isEmpty())
                continue;
            const int32_t d = StrToInt(FirstWord(column[r]));
            const int32_t u = StrToInt(FirstWord(column[r - 1]));
            const int32_t diff = checked::sub(d, u);
            int32_t step = 0;
            for (int32_t s : {1000, 500, 100, 50, 10})
                if (diff > s) {
                    step = s;
                    break;
                }
            if (step == 0)
                continue;
            const int64_t rounded = checked::round(static_cast<long double>(d) / step) * step;
            column[r] = QString::number(rounded);
        }
}

PitchMode ModeOf(const QString &t)
{
    PitchMode m;
    m.decimal = t.contains(QLatin1String("Dez"));
    if (t.contains(QLatin1String("Halb"))) {
        m.rows = 13;
    } else if (t.contains(QLatin1String("Viertel"))) {
        m.rows = 25;
        m.toTop = true;
    } else if (t.contains(QLatin1String("1/20"))) {
        m.rows = 200;
        m.toTop = true;
    }
    return m;
}
