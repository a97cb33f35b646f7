// The widget layer: control semantics, the spin edit, the error guard, the
// desktop's message boxes, window placement and the RTF reader.

#include "kit/fixtures.h"
#include "widgets/controls.h"
#include "widgets/design.h"
#include "widgets/desktop.h"
#include "base/errors.h"
#include "base/numbertext.h"
#include "widgets/guard.h"
#include "widgets/rtfreader.h"
#include "widgets/spinedit.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <limits>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

// QtTest runs each private slot as a test, and a slot whose name ends in _data fills the table for
// its namesake. The widgets are driven through their own setters, through simulated clicks and
// typing, and through the accessibility interface. Handlers count their calls or record values, so
// a missing call and a surplus one both fail. Tests that install other services put the previous
// ones back, because the services are shared by the whole process.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    // A screen reader reads a spin field's value and range and sets it as if
    // typed: the change handler runs, the text is the number.
    void spinEditForAssistiveTechnology()
    {
        // Equal limits of 0 and 0 mean no limits, so the second field may hold 1000.
        SpinEdit limited(-100, 100, 7, 1, nullptr), open(0, 0, 1000, 100, nullptr);
        int changes = 0;
        limited.setOnChange([&] { ++changes; });
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&limited);
        QAccessibleValueInterface *v = a->valueInterface();
        QVERIFY(v);
        QCOMPARE(v->currentValue().toInt(), 7);
        QCOMPARE(v->minimumValue().toInt(), -100);
        QCOMPARE(v->maximumValue().toInt(), 100);
        // Setting the value from outside must update the text and run the handler exactly once.
        v->setCurrentValue(42);
        QCOMPARE(limited.textValue(), QStringLiteral("42"));
        QCOMPARE(changes, 1);
        QAccessibleValueInterface *o = QAccessible::queryAccessibleInterface(&open)->valueInterface();
        QCOMPARE(o->currentValue().toInt(), 1000);
        // An unlimited field reports the whole int range. Reporting its stored 0 and 0 would tell
        // a screen reader that only 0 is allowed.
        QCOMPARE(o->minimumValue().toInt(), std::numeric_limits<int>::min());
        QCOMPARE(o->maximumValue().toInt(), std::numeric_limits<int>::max());
    }

    // A message box carries the title of the window the user acted in.
    void messageBoxTitledAfterItsWindow()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Tonhöhe bestimmen"));
        window.show();
        // The window has to be active before the box opens, because the expected title is that of
        // the active window.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString title;
        // The timer is armed first because ShowMessage returns only once the box is closed. It
        // fires while the box is open, notes the title and accepts the box.
        QTimer::singleShot(50, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                box->accept();
            }
        });
        const Services previous = TheServices();
        InstallDesktopServices(); // the desktop's message boxes
        ShowMessage("Hinweis");
        // The services go back before the comparison, since a failing QCOMPARE returns at once and
        // would leave the desktop's services to later tests.
        InstallServices(previous);
        QCOMPARE(title, QStringLiteral("Tonhöhe bestimmen"));
    }

    // The numbers' separator is the user's: the desktop's services take it
    // from the locale.
    void decimalSeparatorFromTheLocale()
    {
        const Services previous = TheServices();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        InstallDesktopServices();
        const std::string german = DecimalSeparator();
        QLocale::setDefault(QLocale::c());
        // Installing again after the locale changed means the test does not depend on installed
        // services following a later change.
        InstallDesktopServices();
        const std::string c = DecimalSeparator();
        InstallServices(previous);
        QCOMPARE(german, std::string(","));
        QCOMPARE(c, std::string("."));
    }

    // Centred by the outer size, halves truncated, kept inside the free area.
    void centring_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("topLeft");
        const QRect full(0, 0, 1920, 1080);
        // (1920 - 762) / 2 = 579, and (1080 - 443) / 2 = 318.5 is truncated to 318.
        QTest::newRow("fits") << full << full << QSize(762, 443) << QPoint(579, 318);
        // Plain centring would give y = (1080 - 1200) / 2 = -60. The window cannot fit, so its top
        // edge is held at 32, where the free area begins.
        QTest::newRow("taller than the screen") << full << QRect(0, 32, 1920, 1048) << QSize(600, 1200)
                                                << QPoint(660, 32);
        // Centring uses the full screen: (1080 - 100) / 2 = 490. The middle of the free area would
        // give 640, and 490 needs no correction because it already lies below 300.
        QTest::newRow("below a top panel") << full << QRect(0, 300, 1920, 780) << QSize(100, 100)
                                           << QPoint(910, 490);
    }
    void centring()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QSize, outer);
        QFETCH(QPoint, topLeft);
        QCOMPARE(CentredTopLeft(screen, available, outer), topLeft);
    }

    void checkBoxRunsHandlerOnRealChangesOnly()
    {
        QWidget w;
        CheckBox box("dauernd", &w);
        int runs = 0;
        box.setOnClick([&] { ++runs; });
        // A new box is unticked, so this changes nothing and must stay silent.
        box.setTicked(false);
        QCOMPARE(runs, 0);
        box.setTicked(true);
        box.setTicked(true);
        QCOMPARE(runs, 1);
        box.setTicked(false);
        QCOMPARE(runs, 2);
        QTest::mouseClick(&box, Qt::LeftButton); // a user's click runs it too
        QCOMPARE(runs, 3);
        QVERIFY(box.ticked());
    }

    void radioButtonRunsHandlerWhenSelected()
    {
        QWidget w;
        RadioButton a("Sinus", &w), b("Orgel", &w);
        // The first selection is made before the handlers are attached, so both counters start
        // from a settled group.
        a.setChecked(true);
        int ra = 0, rb = 0;
        a.setOnClick([&] { ++ra; });
        b.setOnClick([&] { ++rb; });
        b.select();
        QCOMPARE(rb, 1);
        QCOMPARE(ra, 0); // becoming unselected runs nothing
        b.select();
        QCOMPARE(rb, 1);
        a.select();
        QCOMPARE(ra, 1);
    }

    void trackBarClampsThenRunsHandler()
    {
        QWidget w;
        TrackBar t(0, 100, 50, 1, &w);
        QList<int> seen;
        t.setOnChange([&] { seen << t.position(); });
        t.setPosition(50);
        t.setPosition(150);
        t.setPosition(150);
        t.setPosition(-3);
        // 50 is the starting position and stays silent. 150 is clamped to 100 and reported, the
        // second 150 clamps to the same 100 and is silent, and -3 becomes 0. The handler reads the
        // position after clamping.
        QCOMPARE(seen, (QList<int>{100, 0}));
    }

    void spinEditReadsItsText_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("typed");
        // This is the number read while the field still has the focus; the next column is the text
        // once the focus has gone.
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("afterFocusLoss");
        QTest::newRow("number") << -100 << 100 << "7" << 7 << "7";
        // Only a number outside the limits is rewritten on leaving. Text that is no number stays
        // as typed, although it reads as the lower limit.
        QTest::newRow("not a number reads as the lower limit") << -100 << 100 << "abc" << -100 << "abc";
        QTest::newRow("empty") << 0 << 1000 << "" << 0 << "";
        QTest::newRow("outside counts until focus leaves") << -100 << 100 << "250" << 250 << "100";
        QTest::newRow("below") << 0 << 1000 << "-5" << -5 << "0";
        QTest::newRow("0..0 has no limits") << 0 << 0 << "-123456" << -123456 << "-123456";
    }
    void spinEditReadsItsText()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, afterFocusLoss);
        QWidget w;
        SpinEdit s(min, max, 0, 1, &w);
        // The second field gives the focus somewhere to go, and leaving the spin edit is what
        // applies the limits to its text.
        auto *other = new QLineEdit(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        s.setFocus();
        s.typeText(typed);
        QCOMPARE(s.value(), value);
        other->setFocus();
        QCOMPARE(s.textValue(), afterFocusLoss);
    }

    void spinEditSetValueClampsAndRunsHandlerOnTextChange()
    {
        QWidget w;
        SpinEdit s(-100, 100, 0, 1, &w);
        QStringList texts;
        s.setOnChange([&] { texts << s.textValue(); });
        s.setValue(0);   // same text: nothing
        s.setValue(101); // clamped
        s.setValue(100);
        s.stepBy(1); // the arrow clamps too
        s.stepBy(-3);
        s.typeText("x");
        // 101 is clamped to 100, so the following setValue(100) and the step up leave the text
        // alone and add no entry. Three steps down give 97, and typing runs the handler even for
        // text that is no number.
        QCOMPARE(texts, (QStringList{"100", "97", "x"}));
    }

    void guardReportsAndGoesOn()
    {
        TestServices services;
        RecordingSink &sink = services.sink;
        QWidget w;
        QPushButton b("x", &w);
        int after = 0;
        // The addition overflows and leaves the handler before the counter is raised. The second
        // click shows that the button still works after a reported error.
        OnClick(&b, [&] {
            checked::add(std::numeric_limits<int32_t>::max(), 1);
            ++after;
        });
        QTest::mouseClick(&b, Qt::LeftButton);
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(sink.errors, (QStringList{"Integerüberlauf", "Integerüberlauf"}));
        QCOMPARE(after, 0);
    }

    void rtfReader()
    {
        // In code page 1252 \'fc is ü and \'df is ß. \fs counts half points, so 48 means 24
        // points. The colour table opens with an empty entry 0, which makes red number 1 and green
        // number 2.
        const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}\r\n"
                               "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
                               "{\\stylesheet{ Normal;}{\\s1 heading 1;}}\r\n"
                               "\\pard\\qc\\cf1\\b\\f0\\fs48 Gr\\'fc\\'dfe\\par\r\n"
                               "\\pard\\ql\\cf2\\b0\\f1\\fs20 zwei \\{x\\}\\cf0  drei}";
        QTextDocument doc;
        QVERIFY(LoadRtf(rtf, &doc));
        // \par ends the first paragraph, and the closing brace ends the second without adding an
        // empty third.
        QCOMPARE(doc.blockCount(), 2);
        const QTextBlock first = doc.firstBlock();
        QCOMPARE(first.text(), QString("Grüße"));
        QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        const QTextCharFormat f1 = first.begin().fragment().charFormat();
        QCOMPARE(f1.fontFamilies().toStringList(), QStringList{"Arial"});
        QCOMPARE(f1.fontPointSize(), 24.0);
        QCOMPARE(f1.fontWeight(), int(QFont::Bold));
        QCOMPARE(f1.foreground().color(), QColor(255, 0, 0));
        const QTextBlock second = first.next();
        // Escaped braces are text. Of the two spaces after \cf0 the first only ends the control
        // word, and the second belongs to the text.
        QCOMPARE(second.text(), QString("zwei {x} drei"));
        QCOMPARE(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        auto it = second.begin();
        const QTextCharFormat f2 = it.fragment().charFormat();
        QCOMPARE(f2.foreground().color(), QColor(0, 128, 0));
        QCOMPARE(f2.fontPointSize(), 10.0);
        QCOMPARE(f2.fontFamilies().toStringList(), QStringList{"Times New Roman"});
        // The colour change at \cf0 splits the paragraph, so the next fragment starts there.
        ++it;
        QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush)); // automatic colour
        QVERIFY(!LoadRtf("plain text", &doc));

        // A parameter far beyond 32 bits saturates instead of wrapping round.
        QVERIFY(LoadRtf("{\\rtf1\\fs3000000000 x}", &doc));
        // Wrapped to 32 bits, 3000000000 would become -1294967296 and fail this check. The test
        // asks only for a very large size, not for a particular cap.
        QVERIFY(doc.firstBlock().begin().fragment().charFormat().fontPointSize() > 1000);
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
