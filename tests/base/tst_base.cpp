// The base layer: the program's error texts, whole and decimal numbers read
// from text, and numbers formatted with the classic patterns.

#include "widgets/qtext.h"
#include "base/errors.h"
#include "base/numbertext.h"

#include <QLocale>
#include <QTest>

// Checks the texts and numbers as a user meets them. The slots ending in _data supply the rows for
// the slot of the same name, which Qt Test then runs once for each row.
class TestBase : public QObject {
    Q_OBJECT
private slots:
    void errorTexts()
    {
        QCOMPARE(Q(RangeError().message()), QString("Fehler bei Bereichsprüfung"));
        QCOMPARE(Q(DivisionByZeroError().message()), QString("Division durch Null"));
        QCOMPARE(Q(ConversionError(ConversionError::Integer, "a1").message()),
                 QString("'a1' ist kein gültiger Integerwert"));
        QCOMPARE(Q(ConversionError(ConversionError::Float, "").message()),
                 QString("'' ist kein gültiger Gleitkommawert"));
        QCOMPARE(Q(FileCreateError("/x/test.wav").message()), QString("Datei /x/test.wav kann nicht erstellt werden"));
        // The same error must also come out of a real conversion, not just from a constructed
        // object.
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToInt("12a"));
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("blanks and sign") << " -42 " << true << -42;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("every digit") << "-1234567890" << true << -1234567890;
        QTest::newRow("nines") << "999" << true << 999;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as a long long, because 2147483648 without its sign does not fit an int.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("letter after") << "12a" << false << 0;
        // Joined from pieces, since a plain C string would end at the NUL and the row would test
        // "5000" alone. Text behind a NUL must make the number invalid, not be ignored.
        QTest::newRow("NUL after") << QString("5000") + QChar(0) + "zz" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("blank inside") << "4 40" << false << 0;
        // The blanks a field may hold around a number: also tabs, line ends
        // and Unicode's spaces, as the windows have always trimmed them.
        QTest::newRow("tab and line end") << "\t12\n" << true << 12;
        QTest::newRow("no-break and ideographic space") << QString::fromUtf8("\u00a012\u3000") << true << 12;
        QTest::newRow("thin space inside") << QString::fromUtf8("1\u200912") << false << 0;
        // U+0663 is a digit to Unicode, yet only 0 to 9 count here.
        QTest::newRow("other script's digit") << QString::fromUtf8("\u0663") << false << 0;
        QTest::newRow("empty") << "" << false << 0;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        int32_t v = 0;
        QCOMPARE(TryStrToInt(S(text), v), valid);
        // On the invalid rows the value column is a mere filler and is not compared.
        if (valid)
            QCOMPARE(v, value);
        // The second argument is what SpinTextValue returns for text that is no number.
        QCOMPARE(SpinTextValue(S(text), -1), valid ? value : -1);
    }

    void formatting_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("upTo3");
        QTest::newRow("440") << 440.0 << "440" << "440";
        // 1000 / 440 is 2.2727..., rounded to three places; the row below shows that trailing
        // zeros are dropped, 0.040 becoming "0,04".
        QTest::newRow("period of 440") << 1000.0 / 440 << "2" << "2,273";
        QTest::newRow("period of 25000") << 1000.0 / 25000 << "0" << "0,04";
        // Rounding halves to the even neighbour would give 2 here, so this row tells the two rules
        // apart.
        QTest::newRow("half away from zero") << 2.5 << "3" << "2,5";
        QTest::newRow("negative half") << -2.5 << "-3" << "-2,5";
        // Each pattern rounds the value itself: to whole numbers it is 0, to three places 0.500.
        // Rounding the rounded result again would wrongly give 1.
        QTest::newRow("just below a half") << 0.4999999 << "0" << "0,5";
        QTest::newRow("thousandth half") << 0.0005 << "0" << "0,001";
    }
    void formatting()
    {
        QFETCH(double, value);
        QFETCH(QString, whole);
        QFETCH(QString, upTo3);
        // The expected texts carry a comma, and the separator stays set for later calls, so the
        // point is put back at the end.
        SetDecimalSeparator(",");
        QCOMPARE(Q(FormatWhole(value)), whole);
        QCOMPARE(Q(FormatUpTo3(value)), upTo3);
        SetDecimalSeparator(".");
    }

    void floatConversionUsesDecimalSeparator()
    {
        SetDecimalSeparator(",");
        QCOMPARE(double(StrToFloat("1000,5")), 1000.5);
        // The point is no alternative while the comma is set: the text is refused rather than read
        // as 1000.5 or 10005.
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToFloat("1000.5"));
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToFloat(""));
        SetDecimalSeparator(".");
        QCOMPARE(double(StrToFloat("27.5")), 27.5);
    }
};

// Runs without an application object, since nothing here needs an event loop or a window.
QTEST_APPLESS_MAIN(TestBase)
#include "tst_base.moc"
