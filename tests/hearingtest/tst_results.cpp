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
        // One entry for each note the text can carry, and one without. The two entries without a
        // level differ by the last flag, which decides between "nicht gehört" and "unsicher".
        r.thresholds = {{Ear::Left, 1000, -75, false}, {Ear::Left, 8000, std::nullopt, false}, {Ear::Right, 250, -110, true},
                        {Ear::Right, 4000, -55, false, true}, {Ear::Right, 6000, std::nullopt, false, true}};
        const std::string csv = ResultCsv(r);
        QCOMPARE(QString::fromStdString(csv), QStringLiteral("quenlo-hoertest,1\nzeit,2026-12-16T17:05:00\nobergrenze_dbfs,-20\n"
                                                              "fangversuche_links,6\nfehlalarme_links,0\nfangversuche_rechts,5\n"
                                                              "fehlalarme_rechts,3\nohr,frequenz_hz,schwelle_dbfs,hinweis\n"
                                                              "links,1000,-75,\nlinks,8000,,nicht gehört bis zur Obergrenze\n"
                                                              "rechts,250,-110,bis zur untersten Stufe gehört\n"
                                                              "rechts,4000,-55,unsicher: die Antworten ergaben keine feste Schwelle\n"
                                                              "rechts,6000,,unsicher: die Antworten ergaben keine feste Schwelle\n"));
        std::string error;
        const auto back = ParseResultCsv(csv, error);
        QVERIFY2(back, error.c_str());
        // Writing the parsed result again and comparing texts covers the written fields without
        // naming them one by one.
        QCOMPARE(QString::fromStdString(ResultCsv(*back)), QString::fromStdString(csv));
        // Three false alarms in five catch trials are too many for reliable().
        QVERIFY(!back->right.reliable());
        QVERIFY(back->thresholds[3].uncertain && back->thresholds[3].levelDb == -55);
        QVERIFY(back->thresholds[4].uncertain && !back->thresholds[4].levelDb);
        QVERIFY(!back->thresholds[0].uncertain);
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
        // An empty level needs a note that explains it; here the note is empty too.
        QTest::newRow("level missing") << "links,1000,," << "Zeile 9: Schwelle fehlt";
        QTest::newRow("three fields") << "links,1000,-75" << "Zeile 9: vier Felder";
        QTest::newRow("unknown note") << "links,1000,-75,laut" << "Zeile 9: unbekannter Hinweis";
        // The number is well formed but does not fit a 32-bit int, so it must be refused rather
        // than wrapped.
        QTest::newRow("level beyond int") << "links,1000,-99999999999," << "Zeile 9: keine gültige Schwelle";
        QTest::newRow("a character after the level") << "links,1000,-75x," << "Zeile 9: keine gültige Schwelle";
        QTest::newRow("a blank after the frequency") << "links,1000 ,-75," << "Zeile 9: keine gültige Frequenz";
        QTest::newRow("five fields") << "links,1000,-75,," << "Zeile 9: vier Felder";
        QTest::newRow("a character after the ceiling") << "line3:obergrenze_dbfs,-10x" << "Zeile 3: keine gültige Zahl";
        QTest::newRow("a time of 65 characters") << "line2:zeit," + QString(65, '1') << "Zeile 2: Zeit zu lang";
        QTest::newRow("a second value") << "line4:fangversuche_links,6,7" << "Zeile 4: erwartet";
    }
    void brokenTextsAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, says);
        Result r;
        r.when = "2026-12-16T17:05:00";
        r.thresholds = {{Ear::Left, 1000, -75, false}};
        std::string csv = ResultCsv(r);
        if (change.startsWith("first:")) {
            // "first:" and "line3:" are both six characters long, hence mid(6) in either branch.
            csv.replace(0, csv.find('\n'), change.mid(6).toStdString());
        } else if (change.startsWith("line")) {
            // The whole line of that number.
            const int number = change.mid(4, 1).toInt();
            size_t from = 0;
            for (int k = 1; k < number; ++k)
                from = csv.find('\n', from) + 1;
            // The line end itself stays, so the lines after it keep their numbers.
            csv.replace(from, csv.find('\n', from) - from, change.mid(6).toStdString());
        } else
            csv.replace(csv.find("links,1000,-75,"), 15, change.toStdString());
        std::string error;
        QVERIFY(!ParseResultCsv(csv, error));
        // Only the start is compared, so the rest of the message may change freely.
        QVERIFY2(QString::fromStdString(error).startsWith(says), error.c_str());
        QVERIFY(!ParseResultCsv("", error));
    }

    void fileNames()
    {
        QCOMPARE(ResultFileName("2026-12-16T17:05:00", "csv"), std::string("hoertest-2026-12-16-170500.csv"));
        // Dots, slashes and letters of the time are dropped, so the name cannot lead into another
        // folder.
        QCOMPARE(ResultFileName("../../x/2026", "png"), std::string("hoertest-2026.png"));
    }
};

QTEST_APPLESS_MAIN(TestResults)
#include "tst_results.moc"
