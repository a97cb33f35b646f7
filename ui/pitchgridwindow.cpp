/*
 * Runs the pitch-grid window: it fills the table for the chosen division and reference pitch,
 * plays a cell or a typed frequency, and keeps the settings between runs. Changes of mode or
 * reference pitch meet in ComboBox1Change, which refills the grid and rounds it for decimal modes.
 * Both ways of playing pump messages, ask MayStartPlayLoop, and hold a PlayLoop object while
 * PlayGridTone runs. Handlers can run during that time, so the hold box is read through a callback
 * and can end a repeated tone. Leaving by button or close box saves the settings and hides the
 * window, and Form1 is shown again.
 */
#include "ui/pitchgridwindow.h"

#include "ui/forms.h"
#include "ui/startwindow.h"
#include "pitchgrid/pitchtable.h"
#include "pitchgrid/settingsfile.h"
#include "pitchgrid/gridtone.h"
#include "widgets/controls.h"
#include "widgets/design.h"
#include "widgets/edits.h"
#include "base/errors.h"
#include "widgets/formkit.h"
#include "widgets/guard.h"
#include "base/programfolder.h"
#include "widgets/pump.h"
#include "base/safefile.h"
#include "base/services.h"
#include "widgets/spinedit.h"
#include "widgets/stringgrid.h"
#include "sound/volume.h"
#include "base/numbertext.h"
#include "widgets/qtext.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>

namespace {

// The grid's default cell size in design units.
constexpr int kColWidth = 50;
// Both sizes must agree with the setDefaultSizes call in PitchGridLayout::setup, since
// FillPitchGrid works out the window size from them.
constexpr int kRowHeight = 18;

// Grid background while hold is ticked; CheckBox1Click puts white back.
const QColor kAqua(0, 255, 255);

} // namespace

TForm1a::TForm1a()
{
    SetUpWindow(this, "Form1a", QStringLiteral("Tonhöhe bestimmen"), 604, 358);
    ui.setup(this);
    CheckBox1 = ui.CheckBox1;
    move(du(229), du(216));

    OnClick(ui.Bschliessen, [this] { BschliessenClick(); });
    OnClick(ui.BStop, [this] { BStopClick(); });
    CheckBox1->setOnClick([this] { CheckBox1Click(); });
    ui.CBlinks->setOnClick([this] { CBlinksClick(); });
    ui.CBrechts->setOnClick([this] { CBrechtsClick(); });
    ui.TrackBar1->setOnChange([this] { TrackBar1Change(); });
    ui.SEKammerton->setOnChange([this] { SEKammertonChange(); });
    ui.ComboBox1->setOnChange([this] { ComboBox1Change(ui.ComboBox1); });
    ui.ComboBox1->setOnKeyDown([this](QKeyEvent *e) { return ComboBox1KeyDown(e); });
    ui.EFrequenz->setOnKeyPress([this](int key) { return EFrequenzKeyPress(key); });
    ui.EFrequenz->setOnDoubleClick([this] { EFrequenzDblClick(); });
    ui.StringGrid1->setOnMouseDown([this] { StringGrid1MouseDown(); });
    ui.StringGrid1->setOnKeyDown([this](QKeyEvent *e) { return StringGrid1KeyDown(e); });
    // Comes last because FormCreate calls handlers that need the controls and sets values on them.
    Guarded([this] { FormCreate(); });
}

TForm1a::~TForm1a() = default;

void TForm1a::FormCreate()
{
    TrackBar1Change();
    ui.BStop->setEnabled(false);
    // Gives the grid a valid table before the settings are read, for LoadSettings returns early
    // when there is no usable file.
    FillPitchGrid(13);
    LoadSettings();

    // Grid options: lines, user column sizing and row moving, Tab between
    // cells; no range selection, row sizing, column moving or editing.
    StringGrid *g = ui.StringGrid1;
    g->setShowGrid(true);
    g->setTabKeyNavigation(true);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setSectionsMovable(true);
    g->horizontalHeader()->setSectionsMovable(false);

    // Centring waits until here because FillPitchGrid, also reached through LoadSettings, may have
    // changed the window's size.
    CentreOnScreen(this);
    CentreAgainWhenFramed(this);
}

void TForm1a::FormDestroy() { SaveSettings(); }

// Panel1 and the grid are in no Qt layout, so they must be placed by hand at each resize.
void TForm1a::resizeEvent(QResizeEvent *) { ui.arrange(size()); }

void TForm1a::closeEvent(QCloseEvent *e)
{
    // The close box acts like "Zurück".
    e->ignore();
    RunHandler([this] { BschliessenClick(); });
}

// --- Table --------------------------------------------------------------------

void TForm1a::FillPitchGrid(int rows)
{
    StringGrid *g = ui.StringGrid1;
    g->setSize(11, rows);
    // Decimal modes are told by their caption: "Dezimal Halb" gives false, "Viertelstöne" true.
    const bool names = !ui.ComboBox1->text().contains(QLatin1String("Dez"));
    const PitchTable table = ComputePitchTable(rows, ui.SEKammerton->value(), names);
    for (int c = 0; c < 11; ++c)
        for (int r = 0; r < rows; ++r)
            g->setCell(c, r, Q(table[c][r]));
    // The table's size where the screen has room (the grid scrolls where it
    // has not), never narrower than the control strip or than the user made it.
    const int width = std::max({du(kColWidth * g->colCount() + 50), ui.stripWidth(), this->width()});
    // With 11 columns and 13 rows the table asks for 50 * 11 + 50 = 600 by 18 * 13 + 120 = 354
    // design units. The current width is one of the three compared, so a refill does not ask for a
    // narrower window.
    resize(FitOnScreen(this, QSize(width, du(kRowHeight * g->rowCountAll() + 120))));
}

void TForm1a::RoundDecimalGrid()
{
    StringGrid *g = ui.StringGrid1;
    // Indexed by column first, then row, as ComputePitchTable's result is in FillPitchGrid.
    PitchTable table(g->colCount());
    for (int c = 0; c < g->colCount(); ++c)
        for (int r = 0; r < g->rowCountAll(); ++r)
            table[c].push_back(S(g->cell(c, r)));
    // What was rounded before an error stays rounded.
    struct WriteBack {
        StringGrid *g;
        PitchTable &t;
        // Runs on normal return and also while an exception leaves RoundDecimalTable, which
        // changes the table in place. Cells whose text is unchanged are not set again.
        ~WriteBack()
        {
            for (int c = 0; c < g->colCount(); ++c)
                for (int r = 0; r < g->rowCountAll(); ++r)
                    if (g->cell(c, r) != Q(t[c][r]))
                        g->setCell(c, r, Q(t[c][r]));
        }
    } writeBack{g, table};
    RoundDecimalTable(table);
}

void TForm1a::ComboBox1Change(QObject *sender)
{
    const QString mode = ui.ComboBox1->text();
    const PitchMode m = ModeOf(S(mode));
    // A sender means that the user picked a mode, which brings its own reference pitch.
    // LoadSettings and SEKammertonChange pass null so that the loaded or typed value is kept.
    if (sender)
        ui.SEKammerton->setValue(m.decimal ? 500 : 440);
    // A mode with 0 rows leaves the table as it stands.
    if (m.rows != 0) {
        if (m.toTop)
            move(x(), 0);
        FillPitchGrid(m.rows);
    }
    // Must follow FillPitchGrid, which writes the unrounded values that are rounded here.
    if (m.decimal)
        RoundDecimalGrid();
}

bool TForm1a::ComboBox1KeyDown(QKeyEvent *)
{
    // The mode changes with the mouse only.
    ui.StringGrid1->setFocus();
    return true;
}

void TForm1a::SEKammertonChange()
{
    try {
        ComboBox1Change(nullptr);
    } catch (const AppError &) {
        // Typed digit by digit, the field passes through values that fail.
    }
}

// --- Settings -------------------------------------------------------------------

void TForm1a::LoadSettings()
{
    std::string bytes;
    if (!ReadRegularFile(SettingsFileToRead(), kSettingsReadLimit, bytes))
        return;
    const std::vector<std::string> lines = SettingsLines(bytes);
    // Too few lines count as no settings: nothing is applied, so the fields keep their defaults.
    if (lines.size() < size_t(kSettingsLines))
        return;
    // The line order is fixed by SaveSettings: length, frequency, mode, volume, reference pitch. A
    // change there must be made here too.
    ui.SpinEdit1->setValue(StrToInt(lines[0]));
    ui.EFrequenz->setText(Q(FirstWord(lines[1])));
    ui.ComboBox1->setText(Q(lines[2]));
    ui.TrackBar1->setPosition(StrToInt(lines[3]));
    ui.SEKammerton->setValue(StrToInt(lines[4]));
    // Called after mode and reference pitch are both set, since the table is computed from the
    // two.
    ComboBox1Change(nullptr);
}

void TForm1a::SaveSettings()
{
    const std::string name = SettingsFileName();
    const std::vector<std::string> lines{std::to_string(ui.SpinEdit1->value()), S(ui.EFrequenz->text()),
                                         S(ui.ComboBox1->text()), std::to_string(ui.TrackBar1->position()),
                                         std::to_string(ui.SEKammerton->value())};
    // Written whole or not at all: the old file stays until the new one is complete.
    if (!WriteFileAtomically(name, SettingsBytes(lines)))
        ShowMessage("Hinweis: Erhalte für \"" + name + "\" kein Schreibrecht!");
}

// --- Playing ---------------------------------------------------------------------

bool TForm1a::holding() const { return CheckBox1->ticked(); }

Hundredths TForm1a::hundredths() const
{
    // The field holds milliseconds; the engine takes hundredths.
    const Milliseconds milliseconds = ui.SpinEdit1->value();
    // Whole-number division drops the rest: 255 ms gives 25 hundredths, 9 ms gives 0. A length of
    // -10 gives -1 and is refused below.
    const int d = milliseconds / 10;
    if (d < 0)
        throw RangeError();
    return static_cast<Hundredths>(d);
}

void TForm1a::PlayEnteredFrequency()
{
    const long double f = StrToFloat(FirstWord(S(ui.EFrequenz->text())));
    // 22001 itself is still played. Anything above it puts 440 in the field and ends without a
    // tone.
    if (f > 22001) {
        ShowMessage("Frequenz zu hoch");
        ui.EFrequenz->setText(QStringLiteral("440"));
        return;
    }
    // Pumping can run other handlers, so whether a loop may start is asked only afterwards.
    PumpMessages();
    if (!MayStartPlayLoop())
        return;
    const PlayLoop loop;
    // The callback reads the box anew at each call, so unticking hold takes effect during playing.
    // The loop object outlives this call, even if it throws.
    PlayGridTone(hundredths(), static_cast<double>(f), [this] { return holding(); });
}

bool TForm1a::EFrequenzKeyPress(int key)
{
    // 13 is the Enter key; other keys play nothing.
    if (key == 13)
        PlayEnteredFrequency();
    return true;
}

void TForm1a::EFrequenzDblClick() { PlayEnteredFrequency(); }

void TForm1a::StringGrid1MouseDown()
{
    StringGrid *g = ui.StringGrid1;
    const std::string t = FirstWord(S(g->cell(g->col(), g->row())));
    // Converted before EFrequenz is set, so an error thrown here leaves the field unchanged.
    const int32_t f = StrToInt(t);
    ui.EFrequenz->setText(Q(t));
    PumpMessages();
    if (!MayStartPlayLoop())
        return;
    const PlayLoop loop;
    PlayGridTone(hundredths(), f, [this] { return holding(); });
}

bool TForm1a::StringGrid1KeyDown(QKeyEvent *e)
{
    StringGrid *g = ui.StringGrid1;
    bool proceed = true;
    // At a column's end the cursor goes on in the neighbouring one: with 13 rows, Down at column
    // 2, row 12 leads to column 3, row 0, and Up leads back. At the grid's first and last cell
    // nothing wraps.
    if (e->key() == Qt::Key_Down && g->row() == g->rowCountAll() - 1 && g->col() < g->colCount() - 1) {
        g->setCurrent(g->col() + 1, 0);
        proceed = false;
    } else if (e->key() == Qt::Key_Up && g->row() == 0 && g->col() > 0) {
        g->setCurrent(g->col() - 1, g->rowCountAll() - 1);
        proceed = false;
    }
    // Runs for every key that arrives here, after the wrap, so a wrapped step plays the new cell.
    StringGrid1MouseDown();
    return proceed;
}

// --- Hold, volume, leaving ----------------------------------------------------------

void TForm1a::CheckBox1Click()
{
    if (CheckBox1->ticked()) {
        // Hold makes the tone five times as long and unticking divides again: 1000 ms becomes
        // 5000, then 1000. A length changed meanwhile is divided as well, with the rest dropped.
        ui.SpinEdit1->setValue(checked::mul(ui.SpinEdit1->value(), 5));
        ui.StringGrid1->setBackground(kAqua);
        ui.BStop->setEnabled(true);
    } else {
        ui.SpinEdit1->setValue(ui.SpinEdit1->value() / 5);
        ui.StringGrid1->setBackground(Qt::white);
        ui.BStop->setEnabled(false);
    }
}

void TForm1a::BStopClick()
{
    if (CheckBox1->ticked())
        CheckBox1->setTicked(false);
}

void TForm1a::TrackBar1Change()
{
    ui.LLaut->setText(QString::number(ui.TrackBar1->position()) + QStringLiteral("%"));
    ui.LLaut->adjustSize();
    const uint16_t v = VolumeWord(ui.TrackBar1->position());
    // An unticked side gets volume 0. The box handlers call this method too, so volume and balance
    // are set in one place.
    SetOutputVolume(ui.CBlinks->ticked() ? v : 0, ui.CBrechts->ticked() ? v : 0);
}

void TForm1a::CBlinksClick()
{
    // One side stays on: unticking the left box while the right one is off ticks the right one.
    if (!ui.CBlinks->ticked() && !ui.CBrechts->ticked())
        ui.CBrechts->setTicked(true);
    TrackBar1Change();
}

void TForm1a::CBrechtsClick()
{
    if (!ui.CBlinks->ticked() && !ui.CBrechts->ticked())
        ui.CBlinks->setTicked(true);
    TrackBar1Change();
}

void TForm1a::BschliessenClick()
{
    SaveSettings();
    // Makes holding() false, which a tone still being held learns through its callback.
    CheckBox1->setTicked(false);
    hide();
    Form1->show();
}
