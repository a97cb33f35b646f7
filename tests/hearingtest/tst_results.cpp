// Hearing-test results as CSV: written and read back the same, every broken
// text refused with the line that is wrong, file names from the time.

#include "hearingtest/results.h"

#include <QTest>

using namespace hearing;

class TestResults : public QObject {
    Q_OBJECT

private slots:
    void writtenAndReadBack()
    {
        Result r;
        r.when = "2026-12-16T17:05:00";
        r.ceilingDb = -20;
        r.left = EarReliability{6, 0};
        r.right = EarReliability{5, 3};
        r.thresholds = {{Ear::Left, 1000, -75, false}, {Ear::Left, 8000, std::nullopt, false}, {Ear::Right, 250, -110, true}};
        const std::string csv = ResultCsv(r);
        QCOMPARE(QString::fromStdString(csv), QStringLiteral("quenlo-hoertest,1\nzeit,2026-12-16T17:05:00\nobergrenze_dbfs,-20\n"
                                                              "fangversuche_links,6\nfehlalarme_links,0\nfangversuche_rechts,5\n"
                                                              "fehlalarme_rechts,3\nohr,frequenz_hz,schwelle_dbfs,hinweis\n"
                                                              "links,1000,-75,\nlinks,8000,,nicht gehört bis zur Obergrenze\n"
                                                              "rechts,250,-110,bis zur untersten Stufe gehört\n"));
        std::string error;
        const auto back = ParseResultCsv(csv, error);
        QVERIFY2(back, error.c_str());
        QCOMPARE(QString::fromStdString(ResultCsv(*back)), QString::fromStdString(csv));
        QVERIFY(!back->right.reliable());
        // Windows line ends read the same.
        std::string crlf;
        for (char c : csv)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        QVERIFY(ParseResultCsv(crlf, error));
    }

    void brokenTextsAreRefused_data()
    {
        QTest::addColumn<QString>("change"); // replaces "links,1000,-75," or the first line
        QTest::addColumn<QString>("says");
        QTest::newRow("another file") << "first:hello" << "Zeile 1: keine Hörtest-Ergebnisse";
        QTest::newRow("ear") << "mitte,1000,-75," << "Zeile 9: Ohr";
        QTest::newRow("frequency") << "links,tausend,-75," << "Zeile 9: keine gültige Frequenz";
        QTest::newRow("level above 0") << "links,1000,5," << "Zeile 9: keine gültige Schwelle";
        QTest::newRow("level missing") << "links,1000,," << "Zeile 9: Schwelle fehlt";
        QTest::newRow("three fields") << "links,1000,-75" << "Zeile 9: vier Felder";
        QTest::newRow("unknown note") << "links,1000,-75,laut" << "Zeile 9: unbekannter Hinweis";
        QTest::newRow("level beyond int") << "links,1000,-99999999999," << "Zeile 9: keine gültige Schwelle";
    }
    void brokenTextsAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, says);
        Result r;
        r.when = "2026-12-16T17:05:00";
        r.thresholds = {{Ear::Left, 1000, -75, false}};
        std::string csv = ResultCsv(r);
        if (change.startsWith("first:"))
            csv.replace(0, csv.find('\n'), change.mid(6).toStdString());
        else
            csv.replace(csv.find("links,1000,-75,"), 15, change.toStdString());
        std::string error;
        QVERIFY(!ParseResultCsv(csv, error));
        QVERIFY2(QString::fromStdString(error).startsWith(says), error.c_str());
        QVERIFY(!ParseResultCsv("", error));
    }

    void fileNames()
    {
        QCOMPARE(ResultFileName("2026-12-16T17:05:00", "csv"), std::string("hoertest-2026-12-16-170500.csv"));
        QCOMPARE(ResultFileName("../../x/2026", "png"), std::string("hoertest-2026.png"));
    }
};

QTEST_APPLESS_MAIN(TestResults)
#include "tst_results.moc"
