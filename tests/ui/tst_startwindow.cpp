// The start window: start-up, the two texts, the mouse rules, the moves
// between windows and the link buttons.

#include "ui/forms.h"
#include "ui/texts.h"
#include "ui/startwindow.h"
#include "kit/captions.h"
#include "kit/fixtures.h"
#include "ui/generatorwindow.h"
#include "ui/pitchgridwindow.h"
#include "widgets/design.h"
#include "widgets/desktop.h"
#include "widgets/spinedit.h"
#include "widgets/stringgrid.h"
#include "base/programfolder.h"
#include "kit/recordingoutput.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QClipboard>
#include <QMimeData>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {


// Returns one string for each text block. Empty paragraphs stay in the list as empty strings, so
// an index here is the same as the block number that formatAt() takes.
QStringList paragraphs(const QTextEdit *edit)
{
    QStringList out;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// Returns the format of the character at the offset within a paragraph. A cursor reports the
// format of the character before it, hence the + 1: offset 0 puts the cursor behind the first
// character. The paragraph must have a character there; in an empty one the cursor would land
// outside it.
QTextCharFormat formatAt(const QTextEdit *edit, int paragraph, int offset = 0)
{
    const QTextBlock b = edit->document()->findBlockByNumber(paragraph);
    QTextCursor c(b);
    c.setPosition(b.position() + offset + 1);
    return c.charFormat();
}

// The format of the first run that contains the given text (or is it, when exact).
QTextCharFormat formatOf(const QTextEdit *edit, const QString &text, bool exact = false)
{
    // A fragment is a stretch of text in one format, so a text that runs across a change of format
    // is not found. With exact set, ":" matches only a colon that forms a run of its own, not the
    // first run with a colon in it.
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (exact ? it.fragment().text() == text : it.fragment().text().contains(text))
                return it.fragment().charFormat();
    // No match gives a format without any property set.
    return {};
}

// Sends a mouse move straight to the widget, with no button held. The real pointer stays where it
// is, and the handler has run when sendEvent() returns, so callers can check the result at once.
void moveMouseOver(QWidget *w)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// The first word is enough to tell the two texts apart, since the hint begins with "Das
// menschliche".
bool isAboutText(const QTextEdit *edit) { return edit->toPlainText().startsWith(QStringLiteral("Quenlo")); }

} // namespace

// Works on one set of windows that initTestCase() creates and the tests share, so the text and
// visibility left by one test are what the next one finds. QtTest runs the slots in the order of
// their declaration: the start-up checks must stay first and the dark palette test last. A test
// that depends on a certain text or a visible box sets it up itself.
class TestStartWindow : public QObject {
    Q_OBJECT
    TestServices services;
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    const QString folderPath = services.folder();

private slots:
    void initTestCase()
    {
        ExposeWindowsAsFrames();
        CreateForms();
        // Before the window is shown the box still holds its own name. The about text arrives only
        // with the start-up that follows.
        QCOMPARE(Form1->RichEdit1->toPlainText(), QStringLiteral("RichEdit1"));
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Keeps the event loop running until the first paint is over, because the next test
        // expects the about text to be in place.
        QTRY_VERIFY(Form1->firstPaintDone());
    }
    // Also takes down the windows that the last test has made anew.
    void cleanupTestCase()
    {
        DestroyForms();
    }

    // Describes the state straight after start-up and holds only as long as no other test has
    // clicked anything.
    void startsWithOnlyTheStartWindowAndTheAboutText()
    {
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form1a->isVisible());
        QVERIFY(!Form1tongenerator->isVisible());
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Tongenerator"));
        QVERIFY(isAboutText(Form1->RichEdit1));
        QVERIFY(!Form1->Label1->isVisible());
        QVERIFY(sink.errors.isEmpty());
    }

    // Paragraphs are counted from 0. A row must name one that has text, because the format is read
    // from its first character.
    void aboutTextFormats_data()
    {
        QTest::addColumn<int>("paragraph");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 128, 0);
        QTest::newRow("product name") << 0 << "Arial" << 24 << true << red;
        QTest::newRow("version") << 1 << "Arial" << 16 << true << blue;
        QTest::newRow("maker") << 2 << "Arial" << 16 << true << blue;
        QTest::newRow("usage") << 4 << "Arial" << 12 << false << blue;
        QTest::newRow("invitation") << 8 << "Arial" << 10 << true << green;
        QTest::newRow("address") << 9 << "Arial" << 10 << true << red;
        QTest::newRow("criticism") << 10 << "Arial" << 10 << true << green;
        QTest::newRow("greeting") << 12 << "Arial" << 10 << true << red;
        QTest::newRow("town") << 14 << "Arial" << 10 << true << red;
        QTest::newRow("web address") << 15 << "Times New Roman" << 16 << true << blue;
    }
    void aboutTextFormats()
    {
        QFETCH(int, paragraph);
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        const QTextEdit *edit = Form1->RichEdit1;
        // Checked first, since a paragraph added or removed would shift the numbers used in the
        // rows.
        QCOMPARE(paragraphs(edit).size(), 16);
        const QTextBlock block = edit->document()->findBlockByNumber(paragraph);
        QVERIFY(!block.text().isEmpty());
        // The mask leaves only the horizontal part of the alignment, so vertical flags cannot
        // disturb the comparison.
        QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        const QTextCharFormat f = formatAt(edit, paragraph);
        // value(0) gives an empty string when no family is set, so the comparison fails instead of
        // reading outside the list.
        QCOMPARE(f.fontFamilies().toStringList().value(0), family);
        QCOMPARE(f.fontPointSize(), qreal(points));
        // Compares the outcome with the flag, so a regular paragraph that turns bold fails just as
        // a bold one that turns regular.
        QCOMPARE(f.fontWeight() >= QFont::Bold, bold);
        QCOMPARE(f.foreground().color(), colour);
    }

    void aboutTextWording()
    {
        const QStringList p = paragraphs(Form1->RichEdit1);
        QCOMPARE(p.value(0), QStringLiteral("Quenlo"));
        QVERIFY(p.value(1).startsWith(QStringLiteral("Version")));
        QCOMPARE(p.value(8), QStringLiteral("Wenn Ihnen das Programm gefällt, dann schicken Sie eine Email an:"));
        QCOMPARE(p.value(10), QStringLiteral("Anregungen, Kritik oder Fehlerbenachrichtigung an dieselbe Adresse."));
        // The colon after the invitation is regular and in the automatic colour.
        const QTextCharFormat colon = formatOf(Form1->RichEdit1, QStringLiteral(":"), true);
        QVERIFY(colon.fontWeight() < QFont::Bold);
        // Without a brush of its own the text is drawn in the palette's text colour.
        QVERIFY(!colon.hasProperty(QTextFormat::ForegroundBrush));
    }

    // Button4 loads the hint; a mouse move over the button bar loads the about text again.
    void hintThenButtonBarBringsAboutBack()
    {
        Form1->Button4->click();
        const QTextEdit *edit = Form1->RichEdit1;
        QVERIFY(edit->isVisible());
        const QStringList p = paragraphs(edit);
        // Has to pass before p[0] and p[6] are read.
        QCOMPARE(p.size(), 7);
        QVERIFY(p[0].startsWith(QStringLiteral("Das menschliche Hörspektrum umfasst beim Kleinkind")));
        QVERIFY(p[0].contains(QStringLiteral("Der \"Schwund\" beträgt")));
        QCOMPARE(p[6], QStringLiteral("2. Zur Überprüfung Ihrer Anlage: Werden Töne im Grenzbereich überhaupt "
                                      "(klirrfrei) wiedergegeben?"));
        for (const QString &highlighted :
             {QStringLiteral("Hörspektrum"), QStringLiteral("Mit diesem Programm können Sie Ihr Gehör testen.")}) {
            const QTextCharFormat f = formatOf(edit, highlighted);
            QCOMPARE(f.fontPointSize(), 10.0);
            QVERIFY(f.fontWeight() >= QFont::Bold);
            QCOMPARE(f.foreground().color(), QColor(255, 0, 0));
        }
        const QTextCharFormat body = formatOf(edit, QStringLiteral("Zum Vergleich"));
        QCOMPARE(body.fontFamilies().toStringList().value(0), QStringLiteral("Times New Roman"));
        QCOMPARE(body.fontPointSize(), 12.0);

        // This check comes before the one with the panel, because afterwards the about text is
        // back and a wrong reload could no longer be seen.
        moveMouseOver(Form1->Button2); // another button: no change
        QVERIFY(!isAboutText(edit));
        moveMouseOver(Form1->Panel1);
        QVERIFY(isAboutText(edit));
    }

    void hiddenTextBoxComesBackOnlyByTheThreeWays_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Hinweis") << "hint";
        QTest::newRow("mouse over Beenden") << "bende";
        QTest::newRow("click on the window") << "click";
    }
    // Separates loading the text from showing the box: the panel does the first, and the three
    // ways of the rows do the second.
    void hiddenTextBoxComesBackOnlyByTheThreeWays()
    {
        QFETCH(QString, way);
        QTextEdit *edit = Form1->RichEdit1;
        // Replaces the about text, which may still be there from before, so that finding it again
        // proves a reload.
        edit->setPlainText(QStringLiteral("x"));
        edit->hide();
        moveMouseOver(Form1->Panel1);
        QVERIFY(isAboutText(edit)); // reloaded into the hidden box
        // The move over the panel must not show the box, or the ways below would have nothing left
        // to do.
        QVERIFY(!edit->isVisible());
        if (way == "hint")
            Form1->Button4->click();
        else if (way == "bende")
            moveMouseOver(Form1->Bende);
        else
            QTest::mouseClick(Form1, Qt::LeftButton, {}, QPoint(Form1->width() / 2, Form1->height() / 2));
        QVERIFY(edit->isVisible());
    }

    void pasteAndDropOfNothingAreSafe()
    {
        Form1->ShowAboutText();
        const QString before = Form1->RichEdit1->toPlainText();
        // The clipboard takes ownership of the new object, which offers no format at all.
        QGuiApplication::clipboard()->setMimeData(new QMimeData); // what X11 hands over when nobody owns it
        Form1->RichEdit1->setFocus();
        QTest::keyClick(Form1->RichEdit1, Qt::Key_V, Qt::ControlModifier);

        // Lives on the stack and must outlast both events, which only point to it.
        QMimeData nothing;
        const QPoint at = Form1->RichEdit1->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
        // In a text edit, drag and drop events arrive at the viewport, and a drop is preceded by
        // its enter event, so both are sent there in that order.
        QApplication::sendEvent(Form1->RichEdit1->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form1->RichEdit1->viewport(), &drop);
        QCOMPARE(Form1->RichEdit1->toPlainText(), before);

        QGuiApplication::clipboard()->setText(QStringLiteral("Notiz"));
        QTest::keyClick(Form1->RichEdit1, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(Form1->RichEdit1->toPlainText().contains(QStringLiteral("Notiz"))); // pasting still works
        // Removes the pasted word again, since the following tests use the same box.
        Form1->ShowAboutText();
    }

    // Start-up loads the about text once. If each paint did so, the hint would vanish at the next
    // one; repaint() paints at once, so the check sees the effect.
    void repaintDoesNotReload()
    {
        Form1->Button4->click();
        Form1->repaint();
        QVERIFY(!isAboutText(Form1->RichEdit1));
    }

    // The part before the hyphen names the window and the part after it the way back, and the test
    // takes both from this one string.
    void windowsMoveAndReturn_data()
    {
        QTest::addColumn<QString>("via");
        QTest::newRow("generator, Ende") << "generator-button";
        QTest::newRow("generator, close box") << "generator-close";
        QTest::newRow("pitch grid, Zurück") << "grid-button";
        QTest::newRow("pitch grid, close box") << "grid-close";
    }
    void windowsMoveAndReturn()
    {
        QFETCH(QString, via);
        const bool generator = via.startsWith("generator");
        // The cast gives both branches a common type, as the two window classes are unrelated to
        // the compiler here.
        QWidget *working = generator ? static_cast<QWidget *>(Form1tongenerator) : Form1a;
        (generator ? Form1->Button1 : Form1->Button2)->click();
        QVERIFY(!Form1->isVisible());
        QVERIFY(working->isVisible());
        if (via.endsWith("close"))
            working->close();
        else
            working->findChild<QAbstractButton *>(generator ? "Button2" : "Bschliessen")->click();
        // Both ways back must hide the working window and show the start window again, or no
        // window would be left on the screen.
        QVERIFY(!working->isVisible());
        QVERIFY(Form1->isVisible());
        QVERIFY(sink.errors.isEmpty());
    }

    void linkButtonsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("Homepage speziell") << "Button3" << HomepageSpecialUrl();
        QTest::newRow("Homepage") << "Button6" << HomepageUrl();
        QTest::newRow("Email") << "Button7" << ContactUrl();
        QTest::newRow("Download") << "Button8" << DownloadUrl();
    }
    // Clears the record and clicks one button. Comparing with a list of one address also fails if
    // the click opens nothing or opens a page twice.
    void linkButtonsOpenTheirPages()
    {
        QFETCH(QString, button);
        QFETCH(QUrl, url);
        services.opened.clear();
        Form1->findChild<QPushButton *>(button)->click();
        QCOMPARE(services.opened, QList<QUrl>{url});
    }

    void localPagesShipWithTheProgram()
    {
        for (const QUrl &url : {HomepageUrl(), HomepageSpecialUrl()}) {
            // A web address would have no local path, so this is settled before the file is looked
            // for.
            QVERIFY(url.isLocalFile());
            QVERIFY2(QFile::exists(url.toLocalFile()), qPrintable(url.toString()));
        }
        // Only the host is compared. A mailto address has none and would fail.
        for (const QUrl &url : {ContactUrl(), DownloadUrl()})
            QVERIFY(url.host().endsWith(QStringLiteral(".example")));
    }

    // What a screen reader gets: every named control has a name, and the
    // windows are frames.
    void everyControlHasAnAccessibleName()
    {
        // The casts give the list one element type, from which the loop variable is deduced.
        for (QWidget *window : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form1a),
                                static_cast<QWidget *>(Form1tongenerator)}) {
            QCOMPARE(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                    continue; // Qt's own inner parts
                const QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
                // The pointer is tested first because Qt may have no interface for a widget. A
                // failure prints the object name, which tells which control lacks its text.
                QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
            }
        }
    }

    void qtTextsAreGerman()
    {
        // Has to come before the menu is made, because its entries are translated at the moment
        // they are created.
        QVERIFY2(LoadGermanQtTexts(), "Qt's German translations are not installed");
        QLineEdit edit;
        // The caller owns this menu. It is declared after the edit and so is deleted before it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction *a : menu->actions())
            texts << a->text();
        const QString all = texts.join(QLatin1Char('|'));
        QVERIFY2(all.contains(QStringLiteral("Einf&ügen")) && all.contains(QStringLiteral("Alles auswählen")), qPrintable(all));
    }

    // Only the window's own surface takes clicks; the mouse over "Beenden"
    // shows the text box as it is.
    void mouseRulesOfTheSurface()
    {
        QTextEdit *edit = Form1->RichEdit1;
        Form1->Button4->click();
        edit->hide();
        // Unlike the panel, "Beenden" shows the box without loading anything, so the hint must
        // still be in it.
        moveMouseOver(Form1->Bende);
        QVERIFY(edit->isVisible());
        QVERIFY(!isAboutText(edit));

        edit->hide();
        // Two clicks sent to the bar itself, one near its right edge and one where the label lies.
        // Neither may bring the box back.
        QTest::mouseClick(Form1->Panel1, Qt::LeftButton, {}, QPoint(Form1->Panel1->width() - 3, 3));
        QTest::mouseClick(Form1->Panel1, Qt::LeftButton, {}, Form1->Label1->geometry().center());
        QVERIFY(!edit->isVisible());
        const QPoint inside(Form1->width() / 2, Form1->height() / 2);
        QTest::mousePress(Form1, Qt::LeftButton, {}, inside);
        // Pressed inside but released outside the window, so it does not count as a click.
        QTest::mouseRelease(Form1, Qt::LeftButton, {}, QPoint(-5, -5));
        QVERIFY(!edit->isVisible());
        QTest::mouseClick(Form1, Qt::LeftButton, {}, inside);
        QVERIFY(edit->isVisible());
    }

    // Tab leaves the text box and adds nothing to it.
    void tabMovesOn()
    {
        QTextEdit *edit = Form1->RichEdit1;
        // A hidden widget cannot take the focus, and an earlier test may have left the box hidden.
        edit->show();
        Form1->activateWindow();
        edit->setFocus();
        const QString before = edit->toPlainText();
        QTest::keyClick(edit, Qt::Key_Tab);
        // A text edit normally inserts a tab character for this key, so both the text and the
        // focus are checked.
        QCOMPARE(edit->toPlainText(), before);
        QVERIFY(!edit->hasFocus());
    }

    // An empty paragraph has the size of the format at its end.
    void emptyParagraphsTakeTheirLastFormat()
    {
        Form1->ShowAboutText();
        // Block 3 is the blank line between the maker and the usage text. It has no character for
        // formatAt() to read, so the format comes from the block itself, which also decides the
        // height of the line.
        const QTextBlock blank = Form1->RichEdit1->document()->findBlockByNumber(3);
        QVERIFY(blank.text().isEmpty());
        QCOMPARE(blank.charFormat().fontPointSize(), 12.0);
        QVERIFY(blank.charFormat().fontWeight() < QFont::Bold);
    }

    // "Averlund Chaconne d-moll" in the place of "Lautsprechertest" ends
    // before "Homepage": its font shrinks only as far as that needs.
    void chaconneLabelShrinksOnlyAsFarAsItMust()
    {
        QLabel *label = Form1->Label1;
        // The label starts where Button5 does, so its room ends 2 pixels before Button6.
        const int room = Form1->Button6->x() - Form1->Button5->x() - 2;
        QVERIFY(DrawnWidth(label) <= room);
        // Tests the other side of the limit: about 2 % larger, the text would no longer fit. With
        // room for 100 pixels, the drawn width has to lie roughly between 98 and 100.
        QVERIFY(DrawnWidthScaled(label, 1 / 0.98) > room);
        // Limits the shrinking to 5 %: with a window font of 10 points the label keeps at least
        // 9.5.
        QVERIFY(label->font().pointSizeF() >= 0.95 * Form1->font().pointSizeF());
    }

    // Under a dark desktop palette every colour of ours that is forced on a
    // control comes with a forced partner: at least 4.5:1 between them.
    // (Runs last: it makes the windows anew under that palette.)
    void forcedColoursReadableUnderADarkPalette()
    {
        // The old windows go first, so that the new ones are built entirely under the dark
        // palette.
        DestroyForms();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        // Kept before the change, to be put back at the end.
        const QPalette light = QApplication::palette();
        QApplication::setPalette(dark);
        CreateForms();
        // A failed check leaves only this lambda, not the test, so the remaining controls are
        // still examined and the old palette is still restored.
        auto readable = [](QWidget *w, const char *what) {
            // Applies the style's pending changes, so that the palette read next is the one used
            // for drawing.
            w->ensurePolished();
            const QPalette p = w->palette();
            const double ratio = ContrastRatio(p.color(QPalette::Text), p.color(QPalette::Base));
            QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2:1").arg(what).arg(ratio)));
        };
        readable(Form1->RichEdit1, "the text box");
        QCOMPARE(Form1->RichEdit1->palette().color(QPalette::Base), QColor(Qt::white));
        StringGrid *grid = Form1a->ui.StringGrid1;
        readable(grid, "the grid");
        Form1a->CheckBox1->setTicked(true);
        // The ticked box gives the grid a background of its own, so its text has to be measured
        // again against that colour.
        QCOMPARE(grid->palette().color(QPalette::Base), QColor(0, 255, 255));
        readable(grid, "the held grid");
        Form1a->CheckBox1->setTicked(false);
        // The step field's colours on the way from a click to white.
        for (const int32_t colour : {256, 255, 0xFFFFFF}) {
            Form1tongenerator->setStepColour(colour);
            readable(Form1tongenerator->ui.SETonschritt, qPrintable(QString("step field %1").arg(colour)));
        }
        DestroyForms();
        QApplication::setPalette(light);
        // cleanupTestCase() destroys the windows once more, so a set has to exist, now under the
        // old palette again.
        CreateForms();
    }
};

// The moc output for the class is included below because the class is declared in a .cpp file.
QTEST_MAIN(TestStartWindow)
#include "tst_startwindow.moc"
