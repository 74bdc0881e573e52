// What the footer's eliding lines paint: the text they show, within their
// width, cut at whole characters beside one ellipsis, and a name's direction
// marks acting only inside the name; and the window's least width, which
// holds every text the footer's parts can show.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QWindow>
#include <cmath>

#include "common/bidi.h"
#include "ui/csv_dialogs.h"
#include "ui/footer_lines.h"
#include "ui/main_window_fixture.h"

namespace vaspen::test {
namespace {

constexpr QChar ELLIPSIS(0x2026);
constexpr QChar RIGHT_TO_LEFT_OVERRIDE(0x202E);
constexpr QChar RIGHT_TO_LEFT_ISOLATE(0x2067);
constexpr QChar POP_DIRECTIONAL_ISOLATE(0x2069);

bool is_direction_mark(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

QString without_marks(QString text) {
    text.removeIf(is_direction_mark);
    return text;
}

// The pixels that a left-aligned footer line paints for the last characters
// it shows, `tail` wide.
QImage painted_tail(QLabel* label, const QString& tail) {
    const QFontMetrics metrics = label->fontMetrics();
    const int text_end = label->contentsRect().left() + label->margin() +
                         metrics.horizontalAdvance(shown_text(label));
    const int tail_width = metrics.horizontalAdvance(tail);
    return label->grab().toImage().copy(text_end - tail_width, 0, tail_width, label->height());
}

// `shown` painted plainly in the line's font, colours and place, on an image
// `extra` pixels wider than the line to its right.
QImage plain_painting(const QLabel& line, const QString& shown, int extra) {
    QImage image(line.size() + QSize(extra, 0), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), line.palette().brush(line.backgroundRole()));
    painter.setFont(line.font());
    QRect area = line.contentsRect();
    if (line.alignment() & Qt::AlignLeft) area.setRight(area.right() + extra);
    line.style()->drawItemText(&painter, area, line.alignment(), line.palette(), line.isEnabled(),
                               shown, line.foregroundRole());
    return image;
}

// A footer line paints exactly the text it shows, and all of it within its
// own width.
void expect_painted_as_shown(QLabel* line) {
    const QString shown = shown_text(line);
    SCOPED_TRACE("shown: " + shown.toStdString());
    const QImage painted =
        line->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    constexpr int EXTRA = 400;
    const QImage plain = plain_painting(*line, shown, EXTRA);
    EXPECT_EQ(painted, plain.copy(line->rect()));
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(shown), line->contentsRect().width());
    if (line->alignment() & Qt::AlignLeft) {
        const QImage beyond = plain.copy(line->width(), 0, EXTRA, line->height());
        QImage blank(beyond.size(), beyond.format());
        blank.fill(line->palette().color(line->backgroundRole()));
        EXPECT_EQ(beyond, blank) << "the text runs past the line's end";
    }
}

// A cut line is a head and a tail of the text, each ending between whole
// characters, with one ellipsis between them, or nothing.
void expect_cut_at_whole_characters(QLabel* line) {
    const QString text = line->text();
    const QString shown = shown_text(line);
    // Where not even the ellipsis fits, nothing is shown.
    if (shown == text || shown.isEmpty()) return;
    SCOPED_TRACE("shown: " + shown.toStdString());
    ASSERT_EQ(shown.count(ELLIPSIS), 1);
    const QString head = shown.left(shown.indexOf(ELLIPSIS));
    const QString tail = shown.mid(head.size() + 1);
    ASSERT_TRUE(text.startsWith(head) && text.endsWith(tail));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(head.size());
    EXPECT_TRUE(characters.isAtBoundary()) << "head cut inside a character";
    characters.setPosition(text.size() - tail.size());
    EXPECT_TRUE(characters.isAtBoundary()) << "tail cut inside a character";
}

// Whatever the name and the room, the database line and the message line
// paint the text they show, within their width; a cut keeps whole characters
// (an emoji, a letter with its accent) and one ellipsis.
TEST_F(MainWindowTest, TheFooterLinesPaintWhatTheyShowWithinTheirWidth) {
    configure_and_unlock();
    MainWindow& w = open();
    w.show();
    // Whole pixels: a text painted in pieces lands where it lands painted whole.
    for (QLabel* line : {w.database_status_label, w.operation_status_label})
        line->setFont(whole_pixel_font());
    settle();
    QString emoji;
    for (int i = 0; i < 50; ++i) emoji += QString::fromUcs4(U"\U0001F600");
    QString accented;
    for (int i = 0; i < 50; ++i) accented += QStringLiteral("e\u0301");
    const QString names[] = {QString(100, u'N'), emoji, accented,
                             QStringLiteral("Family Records ") + QString(80, u'i')};
    const QString messages[] = {QString(),
                                QStringLiteral("Database backup saved: ") + QString(100, u'x'),
                                QStringLiteral("Database backup saved: ") + QString(400, u'M')};
    const int least_width = w.minimumWidth();
    for (const int width : {least_width, 1280, 1600}) {
        w.resize(width, 800);
        for (const QString& name : names) {
            database.update_identity(name, false, {});
            for (const QString& message : messages) {
                SCOPED_TRACE(
                    QStringLiteral("%1 %2 | %3").arg(width).arg(name, message).toStdString());
                Access::show_status_message(w, message, 0);
                fire(w.database_health_timer);
                settle();
                ASSERT_EQ(w.width(), width);
                expect_painted_as_shown(w.database_status_label);
                expect_painted_as_shown(w.operation_status_label);
                expect_cut_at_whole_characters(w.database_status_label);
                expect_cut_at_whole_characters(w.operation_status_label);
                if (shown_text(w.database_status_label) != w.database_status_label->text())
                    expect_cut_between_whole_ends(shown_text(w.database_status_label));
            }
        }
    }
}

// Direction marks in the display name act only inside the name when the line
// is painted: the words after it read in their order, whole and where the
// line gives way, with the file named after the name or not. The line's text
// stays as stored, and the file name holds no mark.
TEST_F(MainWindowTest, DirectionMarksInANameTurnOnlyTheName) {
    configure_and_unlock();
    MainWindow& w = open();
    w.resize(1600, 900);
    w.show();
    QLabel* label = w.database_status_label;
    label->setFont(whole_pixel_font());
    ASSERT_TRUE(QFontInfo(label->font()).fixedPitch());
    const qreal advance = QFontMetricsF(label->font()).horizontalAdvance(u'x');
    ASSERT_EQ(advance, std::round(advance));
    const auto rename = [&](const QString& name, bool file) {
        database.update_identity(name, file, {});
        fire(w.database_health_timer);
        settle();
    };
    const QString reversed =
        QStringLiteral("Family ") + RIGHT_TO_LEFT_OVERRIDE + QStringLiteral("Records");

    // Painted exactly as the name's visual form would be.
    rename(reversed, false);
    EXPECT_EQ(label->text(), QStringLiteral("Database: ") + reversed +
                                 QStringLiteral(" | vaspen.db") + STATE_WORDS);
    const QImage overridden = label->grab().toImage();
    rename(QStringLiteral("Family sdroceR"), false);
    EXPECT_EQ(label->grab().toImage(), overridden);
    // A pop of an isolate in the name closes nothing outside it.
    rename(QStringLiteral("Family ") + POP_DIRECTIONAL_ISOLATE + reversed.mid(7), false);
    EXPECT_EQ(label->grab().toImage(), overridden);

    const QString names[] = {
        reversed,
        QStringLiteral("Family ") + POP_DIRECTIONAL_ISOLATE + RIGHT_TO_LEFT_OVERRIDE +
            QStringLiteral("Records"),
        QStringLiteral("Family ") + POP_DIRECTIONAL_ISOLATE + POP_DIRECTIONAL_ISOLATE +
            RIGHT_TO_LEFT_OVERRIDE + QStringLiteral("Records") + POP_DIRECTIONAL_ISOLATE +
            QStringLiteral(" of ") + POP_DIRECTIONAL_ISOLATE + RIGHT_TO_LEFT_OVERRIDE +
            QStringLiteral("Old"),
        // An isolate left open, after a right-to-left letter.
        QStringLiteral("\u05D0 ") + RIGHT_TO_LEFT_ISOLATE + QStringLiteral("Records"),
    };
    const QString message = QStringLiteral("Database backup saved: ") + QString(40, u'x');
    // From the bar on: the glyph before the blank may reach into it.
    const QString states = STATE_WORDS.mid(1);
    // The file keeps its name through every case that does not rename it.
    for (const bool rename_file : {false, true}) {
        for (const QString& name : names) {
            for (const bool cut : {false, true}) {
                const QString full =
                    cut ? name + QStringLiteral(" of the ") + QString(30, u'w') + u' ' + name
                        : name;
                SCOPED_TRACE((full + (rename_file ? " (file renamed)" : "") + (cut ? " (cut)" : ""))
                                 .toStdString());
                Access::show_status_message(w, cut ? message : QString(), 0);
                rename(without_marks(full), rename_file);
                const QImage expected = painted_tail(label, states);
                rename(full, rename_file);
                const QString file = path_text(database.path().filename());
                EXPECT_FALSE(std::any_of(file.begin(), file.end(), is_direction_mark));
                EXPECT_EQ(label->text(), QStringLiteral("Database: ") + full +
                                             QStringLiteral(" | ") + file + STATE_WORDS);
                const QString shown = shown_text(label);
                if (!cut) {
                    EXPECT_EQ(shown, label->text());
                } else {
                    expect_cut_between_whole_ends(shown);
                    // Marks on each side of the cut, unless the file name
                    // fills the end.
                    const qsizetype at = shown.indexOf(ELLIPSIS);
                    const bool before =
                        std::any_of(shown.begin(), shown.begin() + at, is_direction_mark);
                    const bool after =
                        std::any_of(shown.begin() + at, shown.end(), is_direction_mark);
                    EXPECT_TRUE(before && (after || rename_file)) << shown.toStdString();
                }
                EXPECT_EQ(painted_tail(label, states), expected);
            }
        }
    }
}

// The width a footer label's font paints `text` in.
int painted_width(const QLabel& label, const QString& text) {
    const QFontMetrics metrics = label.fontMetrics();
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// What the footer's parts need to be shown whole, whatever state and backup
// time they show, each measured in its label's font: the dot; the database
// line cut down to its lead and the widest state words beside an ellipsis;
// the widest of "Never" and every time of the form (each digit the same, in
// turn every digit); the version notice; and the spacing between the five.
// The message may give way altogether.
int footer_parts_need(const MainWindow& w) {
    int database_line = 0;
    for (const char* end : {" | Password not set | OK", " | Unlocked | OK", " | Locked | OK",
                            " | Unavailable | ERROR"})
        database_line = std::max(database_line, painted_width(*w.database_status_label,
                                                              QStringLiteral("Database: ") +
                                                                  ELLIPSIS + QLatin1String(end)));
    int last_backup = painted_width(*w.last_backup_label, QStringLiteral("Last Backup: Never"));
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        QString time = QStringLiteral("00/00/00 00:00:00");
        time.replace(u'0', QChar(digit));
        last_backup = std::max(last_backup, painted_width(*w.last_backup_label,
                                                          QStringLiteral("Last Backup: ") + time));
    }
    return w.database_health_dot->sizeHint().width() + database_line + last_backup +
           painted_width(*w.version_label, footer_label()) + 4 * 6;
}

// The window's least width holds every text the footer's parts can show, from
// the start: it stays the same in each security state, with a failing health
// check, before and after a backup, and maximised or not, and at it every
// part is whole.
TEST_F(MainWindowTest, TheLeastWidthHoldsEveryTextTheFooterCanShow) {
    MainWindow& w = open();
    w.show();
    settle();
    const QWidget* row = w.database_health_dot->parentWidget();
    const auto narrowest = [&] {
        w.resize(1, 800);
        settle();
        return w.width();
    };
    const int least_width = narrowest();
    const int need = footer_parts_need(w);
    EXPECT_GE(row->width(), need);
    // Rounding apart, no wider than that.
    EXPECT_LE(row->width(), need + 4);

    const auto expect_whole_at_the_least_width = [&](const QString& end,
                                                     const QString& last_backup) {
        SCOPED_TRACE((end + u' ' + last_backup).toStdString());
        EXPECT_EQ(narrowest(), least_width);
        const QString line = shown_text(w.database_status_label);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Database: ")) && line.endsWith(end))
            << line.toStdString();
        EXPECT_EQ(w.last_backup_label->text(), last_backup);
        for (const QLabel* part : {w.last_backup_label, w.version_label})
            EXPECT_GE(part->width(), part->sizeHint().width()) << part->text().toStdString();
        EXPECT_LE(w.version_label->mapTo(&w, QPoint(w.version_label->width(), 0)).x(), w.width());
    };
    const QString never = QStringLiteral("Last Backup: Never");
    expect_whole_at_the_least_width(QStringLiteral(" | Password not set | OK"), never);

    configure();
    fire(w.database_health_timer);
    expect_whole_at_the_least_width(QStringLiteral(" | Locked | OK"), never);

    security.unlock(PASSWORD);
    database.update_identity(QString(100, u'N'), false, {});
    Access::refresh_security_actions(w, false);
    expect_whole_at_the_least_width(STATE_WORDS, never);

    // A backup through the menu, as a user makes one.
    prompts.answer_file(path_text(paths.DATA_DIRECTORY / "backup.db"));
    prompts.answer(QMessageBox::Ok);
    w.backup_database_action->trigger();
    ASSERT_EQ(last_box().title, QStringLiteral("Database Backup Complete"));
    const QString backed_up = QStringLiteral("Last Backup: 13/12/26 09:05:07");
    expect_whole_at_the_least_width(STATE_WORDS, backed_up);

    database.execute(QStringLiteral("ALTER TABLE notes_events RENAME TO notes_elsewhere"));
    fire(w.database_health_timer);
    expect_whole_at_the_least_width(QStringLiteral(" | Unavailable | ERROR"), backed_up);

    // A check that passes takes back what the failing one found.
    database.execute(QStringLiteral("ALTER TABLE notes_elsewhere RENAME TO notes_events"));
    fire(w.database_health_timer);
    security.lock();
    fire(w.database_health_timer);
    expect_whole_at_the_least_width(QStringLiteral(" | Locked | OK"), backed_up);

    // Maximised, the status bar's size grip hides: the least width stays,
    // and stays once the window is restored.
    w.showMaximized();
    settle();
    EXPECT_EQ(w.minimumWidth(), least_width) << "maximised";
    w.showNormal();
    settle();
    EXPECT_EQ(w.minimumWidth(), least_width) << "restored";
}

// The primary screen at another size and free area for as long as it lives,
// as the window system reports a change of them.
class ScreenChanged {
public:
    ScreenChanged(const QRect& geometry, const QRect& free)
        : _screen(QGuiApplication::primaryScreen()),
          _geometry(_screen->geometry()),
          _free(_screen->availableGeometry()) {
        change(geometry, free);
    }
    ~ScreenChanged() { change(_geometry, _free); }
    ScreenChanged(const ScreenChanged&) = delete;
    ScreenChanged& operator=(const ScreenChanged&) = delete;

private:
    void change(const QRect& geometry, const QRect& free) {
        QWindowSystemInterface::handleScreenGeometryChange(_screen, geometry, free);
        QWindowSystemInterface::flushWindowSystemEvents();
    }

    QScreen* _screen;
    QRect _geometry;
    QRect _free;
};

// On a screen narrower than the window's least width (a laptop's 1024 by 600
// at 125 per cent), the window is first laid out at the screen's width, and
// the window manager keeps it there: the footer is squeezed before it was
// ever laid out at its least width. The least width holds every text all
// the same, as it does once the window has room.
TEST_F(MainWindowTest, TheLeastWidthHoldsEveryTextOnAScreenNarrowerThanTheWindow) {
    int squeezed = 0;
    {
        const ScreenChanged small(QRect(0, 0, 819, 480), QRect(0, 0, 819, 480));
        MainWindow& w = open();
        w.show();
        settle_layouts();
        // Where the window manager keeps it, at the screen's width.
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
            w.windowHandle(), QRect(0, 0, 819, 480));
        settle_layouts();
        ASSERT_LT(w.width(), w.minimumWidth()) << "the window is not squeezed";
        squeezed = w.minimumWidth();
        window.reset();
    }
    MainWindow& w = open();
    w.show();
    settle();
    w.resize(1, 800);
    settle();
    EXPECT_EQ(squeezed, w.width()) << "on the narrow screen, against with room";
}

// A footer message keeps the marks of a name or of a folder in it inside
// that name: it paints as the same words with the name in its visual form
// would, the full stop and the ellipsis of a cut after the name included,
// while its text stays as the name is.
TEST_F(MainWindowTest, AFooterMessageTurnsOnlyTheNamesInIt) {
    configure_and_unlock();
    MainWindow& w = open();
    w.resize(1280, 800);
    w.show();
    QLabel* line = w.operation_status_label;
    line->setFont(whole_pixel_font());
    const auto expect_painted_as = [&](const QString& plain) {
        const QImage shown = line->grab().toImage();
        Access::show_status_message(w, plain, 0);
        settle();
        EXPECT_EQ(line->grab().toImage(), shown) << plain.toStdString();
    };

    // The naming flow's message, cut after the name's override. Reversed, the
    // i's read the same; glyphs that touch would paint their shared pixels in
    // the other order.
    const QString lead = QStringLiteral("Database name updated: ");
    const QString name = QStringLiteral("Family ") + RIGHT_TO_LEFT_OVERRIDE + QString(92, u'i');
    dialogs.then(enter_database_name(name, false));
    prompts.answer(QMessageBox::Ok);
    w.name_database_action->trigger();
    settle();
    EXPECT_EQ(line->text(), lead + name);
    EXPECT_EQ(line->toolTip(), lead + text::isolated_run(name));
    ASSERT_TRUE(shown_text(line).endsWith(ELLIPSIS)) << shown_text(line).toStdString();
    expect_painted_as(lead + without_marks(name));

    // A record tab's message with a folder's override in its path.
    const QString path =
        QStringLiteral("/home/user/Fam") + RIGHT_TO_LEFT_OVERRIDE + QStringLiteral("ily/keys.csv");
    emit w.data_tab->status_message(ui::exported_message(2, platform::to_path(path)));
    settle();
    EXPECT_EQ(line->text(), QStringLiteral("Exported 2 rows to ") + path + u'.');
    expect_painted_as(QStringLiteral("Exported 2 rows to /home/user/Famyli/keys.csv."));
}

// The first grapheme boundary of `text` after `at`, or before it when not
// `forward`.
qsizetype grapheme_step(const QString& text, qsizetype at, bool forward) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(at);
    return forward ? characters.toNextBoundary() : characters.toPreviousBoundary();
}

qsizetype graphemes(const QString& text) {
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); at = grapheme_step(text, at, true)) ++count;
    return count;
}

// A cut line keeps as much as fits: the text it shows fits its room, and
// the cut the line would make next, one character longer, would not. A line
// cut at its end grows its head; one cut in the middle grows the side that
// keeps fewer characters beside its whole part, the head when both keep as
// many. Tried at every few pixels of width, in ASCII words, in wide and
// accented letters, and in a path between the database line's whole parts.
TEST(ElidingLabel, ACutKeepsEveryCharacterThatFits) {
    const QString lead = QStringLiteral("Database: ");
    const QString accented_wide = QStringLiteral("WiMe\u0301W\u00C9mw").repeated(30);
    QString path = QStringLiteral("/home/user/Vaspen Data");
    for (int folder = 0; folder < 12; ++folder)
        path += QStringLiteral("/family_records_%1").arg(folder);
    const struct {
        Qt::TextElideMode mode;
        QString text;
        qsizetype whole_start;
        qsizetype whole_end;
    } cases[] = {
        {Qt::ElideRight,
         QStringLiteral("Database backup saved: the selected file holds the records of ")
             .repeated(4),
         0, 0},
        {Qt::ElideRight, accented_wide, 0, 0},
        {Qt::ElideMiddle, lead + path + QStringLiteral("/vaspen.db") + STATE_WORDS, lead.size(),
         STATE_WORDS.size()},
    };
    for (const auto& c : cases) {
        ui::ElidingLabel line(c.mode);
        line.setText(c.text);
        line.set_whole_parts(c.whole_start, c.whole_end);
        const QString whole_start = c.text.left(c.whole_start);
        const QString whole_end = c.text.right(c.whole_end);
        int cuts = 0;
        for (int width = std::max(40, line.least_width()); width < line.sizeHint().width();
             width += 3) {
            line.setFixedWidth(width);
            const int room = line.contentsRect().width() - 2 * line.margin();
            const QString shown = line.shown_text();
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(width).arg(shown).toStdString());
            EXPECT_LE(painted_width(line, shown), room);
            ASSERT_EQ(shown.count(ELLIPSIS), 1);
            ++cuts;
            const QString head = shown.left(shown.indexOf(ELLIPSIS));
            const QString tail = shown.mid(head.size() + 1);
            ASSERT_TRUE(c.text.startsWith(head) && head.startsWith(whole_start));
            ASSERT_TRUE(c.text.endsWith(tail) && tail.endsWith(whole_end));
            const qsizetype head_kept = graphemes(head) - graphemes(whole_start);
            const qsizetype tail_kept = graphemes(tail) - graphemes(whole_end);
            const bool head_grows = c.mode == Qt::ElideRight || head_kept == tail_kept;
            qsizetype head_end = head.size();
            qsizetype tail_start = c.text.size() - tail.size();
            if (head_grows)
                head_end = grapheme_step(c.text, head_end, true);
            else
                tail_start = grapheme_step(c.text, tail_start, false);
            // A cut leaves out one character at least.
            if (head_end >= tail_start) continue;
            const QString longer = c.text.left(head_end) + ELLIPSIS + c.text.mid(tail_start);
            EXPECT_GT(painted_width(line, longer), room) << longer.toStdString();
        }
        EXPECT_GT(cuts, 50);
    }
}

}  // namespace
}  // namespace vaspen::test
