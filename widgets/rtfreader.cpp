/*
 * Reads RTF in one pass over its bytes and writes the text into a QTextDocument through a cursor.
 * A stack of groups holds what the braces delimit: where characters go and how they look.
 * Characters for the document gather in m_pending and are inserted with the format of the top
 * group, so they must be flushed before that format changes or the group ends. The font and colour
 * tables fill on the way and are looked up at each insertion, so they have to come before the text
 * that uses them.
 */
#include "widgets/rtfreader.h"

#include <QColor>
#include <QMap>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVector>

#include "base/cp1252.h"

#include <algorithm>
#include <cctype>

namespace {

enum class Dest { Text, FontTable, ColorTable, Skip };

// Low enough that one more digit still fits an int: 99999999 * 10 + 9 is 999999999, which is then
// cut back to this limit.
constexpr int kMaxParameter = 99999999;

// The defaults are also what \plain restores; sizes count half points, so 24 means 12 points.
struct CharState {
    int font = 0;
    int halfPoints = 24;
    bool bold = false;
    int color = 0;
};

struct Group {
    Dest dest = Dest::Text;
    CharState chars;
};

class Reader {
public:
    Reader(const QByteArray &src, QTextDocument *doc) : m_src(src), m_doc(doc), m_cursor(doc) {}

    bool run()
    {
        // Tested before the document is touched, so a refused text leaves the old content in
        // place.
        if (!m_src.trimmed().startsWith("{\\rtf"))
            return false;
        m_doc->clear();
        m_cursor = QTextCursor(m_doc);
        // A base group below the text's own braces, so that top() is valid even outside them.
        m_stack.push_back(Group{});
        while (m_pos < m_src.size()) {
            const char c = m_src.at(m_pos);
            if (c == '{') {
                ++m_pos;
                // A nested group starts as a copy of the one around it; what it changes is
                // forgotten at its closing brace.
                m_stack.push_back(m_stack.back());
                m_groupStart = true;
            } else if (c == '}') {
                ++m_pos;
                endGroup();
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n') {
                // Line breaks in the source are only layout; paragraphs come from \par.
                ++m_pos;
            } else {
                ++m_pos;
                text(QChar(static_cast<unsigned char>(c)));
            }
        }
        // The last paragraph may end without a \par, so its text and alignment are written here.
        flushText();
        applyBlockFormat();
        return true;
    }

private:
    Group &top() { return m_stack.back(); }

    void endGroup()
    {
        // Before the pop, because format() reads the group that is about to go.
        flushText();
        if (top().dest == Dest::FontTable && m_fontNumber >= 0)
            m_pendingFontName.clear();
        // A surplus closing brace leaves the base group standing.
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }

    void controlWord()
    {
        ++m_pos; // backslash
        if (m_pos >= m_src.size())
            return;
        const char c = m_src.at(m_pos);
        // A control symbol is a single character: it takes no number, and a space after it is
        // text.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            m_groupStart = false;
            if (c == '\'') {
                // Two hex digits give one byte: \'e4 is 228, which Windows-1252 maps to ä.
                const int b = m_src.mid(m_pos, 2).toInt(nullptr, 16);
                m_pos += 2;
                text(QChar(char16_t(FromCp1252(static_cast<unsigned char>(b)))));
            } else if (c == '*') {
                // Nested groups copy this state, so they are skipped along with this one.
                top().dest = Dest::Skip;
            } else if (c == '~') {
                text(QChar(0xA0));
            } else if (c == '\\' || c == '{' || c == '}') {
                text(QChar(c));
            }
            return;
        }
        QByteArray word;
        while (m_pos < m_src.size() && std::isalpha(static_cast<unsigned char>(m_src.at(m_pos))))
            word += m_src.at(m_pos++);
        bool hasArg = false;
        int arg = 0;
        int sign = 1;
        if (m_pos < m_src.size() && m_src.at(m_pos) == '-') {
            sign = -1;
            ++m_pos;
        }
        while (m_pos < m_src.size() && std::isdigit(static_cast<unsigned char>(m_src.at(m_pos)))) {
            hasArg = true;
            // RTF parameters are 16 or 32 bits; a longer run of digits saturates.
            arg = std::min(arg * 10 + (m_src.at(m_pos++) - '0'), kMaxParameter);
        }
        arg *= sign;
        // One space ends a control word and belongs to it: "\b  x" yields a single space before
        // the x.
        if (m_pos < m_src.size() && m_src.at(m_pos) == ' ')
            ++m_pos;
        const bool first = m_groupStart;
        m_groupStart = false;
        apply(word, hasArg, arg, first);
    }

    void apply(const QByteArray &w, bool hasArg, int arg, bool groupStart)
    {
        // The words that open a destination are tested first, whatever the group held so far. The
        // others depend on the destination: \f1 in the font table says which number the next name
        // is stored under, in the text it selects that font.
        Group &g = top();
        if (w == "fonttbl") {
            g.dest = Dest::FontTable;
        } else if (w == "colortbl") {
            g.dest = Dest::ColorTable;
            m_colors.clear();
            m_colors.push_back(QColor()); // entry 0: automatic
            m_colorStarted = false;
            m_red = m_green = m_blue = 0;
        } else if (w == "stylesheet" || w == "info" || w == "pict" || w == "header"
                   || w == "footer" || (groupStart && w == "generator")) {
            g.dest = Dest::Skip;
        } else if (g.dest == Dest::FontTable) {
            if (w == "f") {
                m_fontNumber = arg;
                m_pendingFontName.clear();
            }
        } else if (g.dest == Dest::ColorTable) {
            if (w == "red")
                m_red = arg;
            else if (w == "green")
                m_green = arg;
            else if (w == "blue")
                m_blue = arg;
        } else if (g.dest == Dest::Text) {
            // Text collected so far belongs to the old format: in "ab\b cd" the "ab" goes in
            // normal before bold is switched on.
            flushText();
            // A bare \b or \b1 turns bold on, \b0 turns it off.
            if (w == "b")
                g.chars.bold = !hasArg || arg != 0;
            else if (w == "fs")
                g.chars.halfPoints = hasArg ? arg : 24;
            else if (w == "cf")
                g.chars.color = arg;
            else if (w == "f")
                g.chars.font = arg;
            else if (w == "plain")
                g.chars = CharState{};
            else if (w == "pard")
                m_align = Qt::AlignLeft;
            else if (w == "qc")
                setAlign(Qt::AlignHCenter);
            else if (w == "ql")
                setAlign(Qt::AlignLeft);
            else if (w == "qr")
                setAlign(Qt::AlignRight);
            else if (w == "par")
                paragraph();
            else if (w == "tab")
                text(QLatin1Char('\t'));
        }
    }

    // Changes the current paragraph at once, while \pard only sets m_align, which reaches the
    // paragraph at its end.
    void setAlign(Qt::Alignment a)
    {
        m_align = a;
        applyBlockFormat();
    }

    void applyBlockFormat()
    {
        // Starts from the existing format so that only the alignment changes.
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setAlignment(m_align);
        m_cursor.setBlockFormat(bf);
    }

    void paragraph()
    {
        flushText();
        // An empty paragraph is as high as the format at its end, as in a
        // classic rich edit, not the one it was opened with.
        if (m_cursor.block().length() == 1)
            m_cursor.setBlockCharFormat(format());
        // The cursor is still in the finished paragraph, which must get its alignment before
        // insertBlock() moves on.
        applyBlockFormat();
        QTextBlockFormat bf;
        bf.setAlignment(m_align);
        m_cursor.insertBlock(bf, format());
    }

    void text(QChar c)
    {
        Group &g = top();
        if (g.dest == Dest::Skip)
            return;
        if (g.dest == Dest::FontTable) {
            if (c == QLatin1Char(';')) {
                m_fonts[m_fontNumber] = m_pendingFontName.trimmed();
                m_pendingFontName.clear();
            } else {
                m_pendingFontName += c;
            }
            return;
        }
        // In "\colortbl;\red255\green0\blue0;" the first semicolon closes entry 0, which is
        // already there, and the second appends red as entry 1, the colour that \cf1 selects.
        if (g.dest == Dest::ColorTable) {
            if (c == QLatin1Char(';')) {
                if (!m_colorStarted) {
                    m_colorStarted = true; // the leading ';' closes the auto entry
                } else {
                    m_colors.push_back(QColor(m_red, m_green, m_blue));
                }
                m_red = m_green = m_blue = 0;
            }
            return;
        }
        m_pending += c;
    }

    // An unknown font number leaves the family unset, and colour 0 or one beyond the table leaves
    // the foreground unset, so the document's defaults show.
    QTextCharFormat format() const
    {
        const CharState &s = m_stack.back().chars;
        QTextCharFormat f;
        const QString family = m_fonts.value(s.font);
        if (!family.isEmpty())
            f.setFontFamilies({family});
        f.setFontPointSize(s.halfPoints / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        if (s.color > 0 && s.color < m_colors.size())
            f.setForeground(m_colors.at(s.color));
        return f;
    }

    void flushText()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, format());
        m_pending.clear();
    }

    // Only a reference: the array must outlive the reader.
    const QByteArray &m_src;
    QTextDocument *m_doc;
    QTextCursor m_cursor;
    qsizetype m_pos = 0;
    QVector<Group> m_stack;
    bool m_groupStart = false;
    QMap<int, QString> m_fonts;
    // No \f has been seen in the font table yet.
    int m_fontNumber = -1;
    QString m_pendingFontName;
    QVector<QColor> m_colors{QColor()};
    bool m_colorStarted = false;
    int m_red = 0, m_green = 0, m_blue = 0;
    Qt::Alignment m_align = Qt::AlignLeft;
    QString m_pending;
};

} // namespace

bool LoadRtf(const QByteArray &rtf, QTextDocument *doc)
{
    return Reader(rtf, doc).run();
}
