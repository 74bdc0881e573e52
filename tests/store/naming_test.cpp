// Display-name rules, file names derived from display names, and renaming
// the database file with its pointer.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <optional>

#include "app_paths.h"
#include "platform/platform.h"
#include "sqlite_helper.h"
#include "support/legacy_fixtures.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FailAt;

// The password for every store the rename tests create, lock and unlock again.
const QString PASSWORD = QStringLiteral("naming password");
// The exact messages _validate_display_name raises. The tests compare message text, so rewording
// any of them breaks these expectations.
const QString EMPTY = QStringLiteral("Enter a database name.");
const QString TOO_LONG = QStringLiteral("The database name cannot exceed 100 characters.");
const QString CONTROL = QStringLiteral("The database name cannot contain control characters.");

// The code points of `name`, for a trace that shows invisible characters.
std::string spelled(const QString& name) {
    // toUcs4 joins each surrogate pair into one code point. Each point is then written as
    // upper-case hex, padded to at least four digits: a tab prints as U+0009.
    QStringList points;
    for (const char32_t c : name.toUcs4())
        points
            << QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    return points.join(u' ').toStdString();
}

// The message of the InvalidValueError that `name` raises, or "<ok>".
QString name_error(const QString& name) {
    // Turns the outcome into a string so a table of cases can compare it. Any exception other than
    // InvalidValueError passes through.
    try {
        Database::_validate_display_name(name);
        return QStringLiteral("<ok>");
    } catch (const InvalidValueError& error) {
        return error.message();
    }
}

// The rules are checked in order. The trimmed name must not be empty, it must be at most 100 code
// points, and it must contain no control character. An astral character counts once even though it
// takes two UTF-16 units. Trimming runs before the control check, so "\tab" passes while "a\tb"
// fails. DEL is accepted. When a name breaks both the length and the control rule, the length
// error is the one reported.
TEST(DisplayNameRules, TrimmedLengthInCodePointsThenControlCharacters) {
    const QString astral = QStringLiteral("\U0001F512");  // two UTF-16 units
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), EMPTY},
        {QStringLiteral(" \t\u00A0\u3000"), EMPTY},
        {QString(100, u'a'), QStringLiteral("<ok>")},
        {QString(101, u'a'), TOO_LONG},
        {QStringLiteral("  ") + QString(100, u'a') + QStringLiteral("\u2003"),
         QStringLiteral("<ok>")},
        {astral.repeated(100), QStringLiteral("<ok>")},
        {astral.repeated(101), TOO_LONG},
        {QStringLiteral("a\tb"), CONTROL},
        {QStringLiteral("\tab"), QStringLiteral("<ok>")},
        {QStringLiteral("a\u001Fb"), CONTROL},
        {QString(101, u'a') + QStringLiteral("\u0001b"), TOO_LONG},  // the first rule broken
        {QStringLiteral("a\u007Fb"), QStringLiteral("<ok>")},
        {QStringLiteral("Ünïcode & co."), QStringLiteral("<ok>")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(name_error(name), expected) << name.toStdString();
    // The return value is the trimmed name, with the no-break space and the tab removed.
    EXPECT_EQ(Database::_validate_display_name(QStringLiteral("\u00A0 Our Money \t")),
              QStringLiteral("Our Money"));
}

// Directional marks and blanks alone show as nothing: such a name is as
// blank as an empty one. A mark beside anything else stays in the name.
TEST(DisplayNameRules, ANameOfMarksAndBlanksAloneIsBlank) {
    // Twelve directional formatting characters, all within the BMP, so iterating QChars below
    // visits each one once.
    const QString marks = QStringLiteral(
        "\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u202E"
        "\u2066\u2067\u2068\u2069");
    QStringList blank;
    // Each mark alone, then doubled with a trailing space.
    for (const QChar mark : marks) blank << QString(mark) << QString(mark) + mark + u' ';
    // 300 marks are far over the length limit, yet the expected error is EMPTY. Blankness is
    // decided before length, with the marks discounted.
    blank << marks << QString(100, QChar(0x2066)) << QString(300, QChar(0x2066))
          << QStringLiteral(" \u2067\u00A0\u202E\u3000\t\u2069 ");
    for (const QString& name : blank) {
        EXPECT_EQ(name_error(name), EMPTY) << name.toStdString();
        // filename_for_display_name refuses the same blank names rather than producing a fallback
        // file name.
        EXPECT_THROW(Database::filename_for_display_name(name), InvalidValueError);
    }
    // 99 marks plus one letter is exactly 100 code points and is accepted. A mark beside a visible
    // character is part of the name.
    const QString accepted[] = {
        QString(99, QChar(0x2066)) + u'R',
        QStringLiteral("\u202ERecords"),
        QStringLiteral("\u2067\u0633\u062C\u0644"),
        marks + u'.',
    };
    for (const QString& name : accepted) {
        EXPECT_EQ(name_error(name), QStringLiteral("<ok>")) << name.toStdString();
        // Accepted names come back unchanged, with no marks stripped.
        EXPECT_EQ(Database::_validate_display_name(name), name);
    }
}

// Other characters that show nothing (zero-width ones, joiners, the soft
// hyphen, fillers, tags, musical formatting, the braille blank, whose glyph
// is empty) are as blank, alone, among
// blanks or among direction marks. Beside a visible letter they stay, as a
// Persian word keeps its zero-width non-joiner, an Indic word its joiner and
// a joined emoji sequence its joiners, in the name and in its file name.
TEST(DisplayNameRules, ANameOfInvisibleCharactersAndBlanksAloneIsBlank) {
    // Characters with no visible glyph. The tag and musical formatting entries are astral, taking
    // two UTF-16 units each.
    const QString invisible[] = {
        QStringLiteral("\u200B"),       QStringLiteral("\u2060"),     QStringLiteral("\uFEFF"),
        QStringLiteral("\u200C\u200D"), QStringLiteral("\u00AD"),     QStringLiteral("\u3164"),
        QStringLiteral("\u115F\u1160"), QStringLiteral("\uFFA0"),     QStringLiteral("\u034F"),
        QStringLiteral("\uFE0F"),       QStringLiteral("\U000E0001"), QStringLiteral("\U0001D173"),
        QStringLiteral("\u2800"),
    };
    QStringList blank;
    for (const QString& c : invisible) {
        // Each invisible character in three blank forms: alone, among ASCII and ideographic
        // spaces, and among direction marks including an isolate pair.
        blank << c << QStringLiteral(" \t") + c + QStringLiteral("\u3000") + c
              << QStringLiteral("\u200E") + c + QStringLiteral(" \u2067") + c +
                     QStringLiteral("\u2069");
    }
    QString all;
    for (const QString& c : invisible) all += c + u' ';
    // All of them together, and then 300 zero-width spaces. Those must still report EMPTY, not
    // TOO_LONG.
    blank << all << QString(300, QChar(0x200B));
    for (const QString& name : blank) {
        SCOPED_TRACE(spelled(name));
        EXPECT_EQ(name_error(name), EMPTY);
        EXPECT_THROW(Database::filename_for_display_name(name), InvalidValueError);
    }

    // A Persian word with a zero-width non-joiner between its letters. It must survive validation
    // and the file name unchanged.
    const QString persian = QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645");
    // Emoji joined by zero-width joiners: a woman at a computer, a family.
    const QString technologist = QStringLiteral("\U0001F469\u200D\U0001F4BB");
    const QString family =
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // Devanagari "ksa" with a joiner (half form) and with a non-joiner
    // (visible virama); Malayalam "avan" whose joiner, last, makes the chillu.
    const QString half_form = QStringLiteral("\u0915\u094D\u200D\u0937");
    const QString virama_shown = QStringLiteral("\u0915\u094D\u200C\u0937");
    const QString chillu = QStringLiteral("\u0D05\u0D35\u0D28\u0D4D\u200D");
    // Each accepted name paired with its expected file name. Invisible characters next to visible
    // ones pass into the file name untouched, while a space still becomes an underscore, as in
    // "Our " plus the family emoji.
    const struct {
        QString name;
        QString file_name;
    } accepted[] = {
        {persian, persian + QStringLiteral(".db")},
        {technologist, technologist + QStringLiteral(".db")},
        {QStringLiteral("Our ") + family, QStringLiteral("Our_") + family + QStringLiteral(".db")},
        {half_form, half_form + QStringLiteral(".db")},
        {virama_shown, virama_shown + QStringLiteral(".db")},
        {chillu, chillu + QStringLiteral(".db")},
        {QStringLiteral("a\u200Bb"), QStringLiteral("a\u200Bb.db")},
        {QStringLiteral("\u200BRecords\u00AD"), QStringLiteral("\u200BRecords\u00AD.db")},
        {QStringLiteral("\u3164x"), QStringLiteral("\u3164x.db")},
        {QStringLiteral("\u2800x"), QStringLiteral("\u2800x.db")},
        {QString(99, QChar(0x200B)) + u'R', QString(99, QChar(0x200B)) + QStringLiteral("R.db")},
        // A point shows; the stem left without it would not.
        {QStringLiteral("\u200B."), QStringLiteral("vaspen.db")},
        {QStringLiteral("_\u2060\uFEFF_"), QStringLiteral("vaspen.db")},
        {QStringLiteral("\u2800."), QStringLiteral("vaspen.db")},
    };
    // The last three cases pass validation because a point or an underscore shows. Once points and
    // underscores are trimmed from the stem, though, nothing visible is left, so the file name
    // falls back to vaspen.db.
    for (const auto& c : accepted) {
        SCOPED_TRACE(spelled(c.name));
        EXPECT_EQ(name_error(c.name), QStringLiteral("<ok>"));
        EXPECT_EQ(Database::_validate_display_name(c.name), c.name);
        EXPECT_EQ(Database::filename_for_display_name(c.name), c.file_name);
    }
}

TEST(FileNameForDisplayName, WindowsSafeStems) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Family   Accounts"), QStringLiteral("Family_Accounts.db")},
        {QStringLiteral("x: y"), QStringLiteral("x_y.db")},
        {QStringLiteral("a?b*c"), QStringLiteral("a_b_c.db")},
        {QStringLiteral("<a>|\"b\"/c\\d"), QStringLiteral("a_b_c_d.db")},
        {QStringLiteral("a _ b"), QStringLiteral("a_b.db")},
        {QStringLiteral("..."), QStringLiteral("vaspen.db")},
        {QStringLiteral("_._"), QStringLiteral("vaspen.db")},
        {QStringLiteral("con"), QStringLiteral("Vaspen_con.db")},
        {QStringLiteral("COM1"), QStringLiteral("Vaspen_COM1.db")},
        {QStringLiteral("Lpt9"), QStringLiteral("Vaspen_Lpt9.db")},
        {QStringLiteral(" aux. "), QStringLiteral("Vaspen_aux.db")},
        {QStringLiteral("COM10"), QStringLiteral("COM10.db")},
        {QStringLiteral("lpt0"), QStringLiteral("lpt0.db")},
        {QStringLiteral("nul.txt"), QStringLiteral("nul.txt.db")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden.db")},
        {QStringLiteral("Family\u00A0Accounts"), QStringLiteral("Family_Accounts.db")},
        {QStringLiteral("a\u2003\u2003b"), QStringLiteral("a_b.db")},
        {QStringLiteral("Straße"), QStringLiteral("Straße.db")},
        {QStringLiteral("a\u007Fb"), QStringLiteral("a\u007Fb.db")},
    };
    // CON, AUX, COM1 and LPT9 get a Vaspen_ prefix in any letter case; " aux. " is trimmed to aux
    // first. COM10, lpt0 and nul.txt do not match and keep their stems. Non-ASCII letters and DEL
    // stay.
    for (const auto& [name, file_name] : cases)
        EXPECT_EQ(Database::filename_for_display_name(name), file_name) << name.toStdString();
    // A blank name throws instead of falling back to vaspen.db.
    EXPECT_THROW(Database::filename_for_display_name(QStringLiteral("  ")), InvalidValueError);
}

// A directional mark would turn the shown file name round ("Family_bd.sdroceR")
// and hide its type: each goes like a forbidden character, never a letter beside it.
TEST(FileNameForDisplayName, DirectionMarksBecomeUnderscores) {
    // The same twelve marks as in the validation rules. Each is tried inside, around, beside a
    // lone point, and after a device name.
    const std::vector<char16_t> marks = {0x200E, 0x200F, 0x061C, 0x202A, 0x202B, 0x202C,
                                         0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    for (const char16_t mark : marks) {
        SCOPED_TRACE(QString::number(mark, 16).toStdString());
        const QString m(QChar{mark});
        EXPECT_EQ(Database::filename_for_display_name(QStringLiteral("Family ") + m +
                                                      QStringLiteral("Records")),
                  QStringLiteral("Family_Records.db"));
        // Trace: mark, a, mark, mark, "b.db", mark. The mark pair becomes one underscore, and the
        // outer marks are trimmed like underscores. That leaves the stem a_b.db, to which .db is
        // appended again.
        EXPECT_EQ(Database::filename_for_display_name(m + QStringLiteral("a") + m + m +
                                                      QStringLiteral("b.db") + m),
                  QStringLiteral("a_b.db.db"));
        // Only a point and marks, so nothing visible remains and the fallback vaspen.db is used.
        EXPECT_EQ(Database::filename_for_display_name(m + QStringLiteral(".") + m),
                  QStringLiteral("vaspen.db"));
        // The trailing mark is removed before the device-name check, so "con" is still caught.
        EXPECT_EQ(Database::filename_for_display_name(QStringLiteral("con") + m),
                  QStringLiteral("Vaspen_con.db"));
    }
    // Other format characters are not direction marks and stay.
    EXPECT_EQ(Database::filename_for_display_name(QStringLiteral("a\u200Db\u00ADc")),
              QStringLiteral("a\u200Db\u00ADc.db"));
}

// The data folder holds "Old_Name.db", named by the pointer file.
class RenameTest : public ::testing::Test {
protected:
    // Points the pointer file at Old_Name.db, so each test starts with the pointer naming the
    // fixture's database.
    void SetUp() override { remember(db.path()); }

    // file(), remember() and listing() all build on this resolved folder.
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    fs::path file(const char* name) const { return folder() / name; }
    void remember(const fs::path& path) const { remember_active_database(folder(), path); }
    // Wraps remember in the RememberPath callback that update_identity takes, so a rename writes
    // the real pointer file.
    RememberPath pointer() const {
        return [this](const fs::path& path) { remember(path); };
    }
    // The pointer holds a bare file name, which these tests compare after trimming surrounding
    // whitespace.
    QString pointer_text() const {
        return QString::fromUtf8(test::read_file(folder() / ACTIVE_DATABASE_POINTER_FILENAME))
            .trimmed();
    }
    // One record is written, so later checks can tell whether the data moved with the file and
    // survived failures.
    void make_unlocked() {
        db.create_encrypted(PASSWORD);
        db.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value) VALUES ('Bank', 'Main', 'pin', '1234')"));
    }
    QString stored_name() {
        return db
            .fetch_one(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'database_name'"))
            ->at(0)
            .text();
    }
    std::int64_t records() {
        return db.fetch_one(QStringLiteral("SELECT COUNT(*) FROM vaspen"))->at(0).integer().value();
    }
    // Everything in the folder: file names, sorted.
    std::vector<std::string> listing() const {
        // Compared before and after a rename to show that no extra file, log or pending record was
        // left behind.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir;
    // Declared after dir because members are initialized in declaration order. The temporary
    // folder must exist before this path is built from it.
    Database db{folder() / "Old_Name.db"};
};

// " Family   Accounts " is stored trimmed, with its inner run of spaces kept, while the file name
// collapses that run: Family_Accounts.db. The session stays open across the move, and the record
// is still readable.
TEST_F(RenameTest, AnUnlockedStoreMovesWithItsPointerAndStaysUnlocked) {
    make_unlocked();
    const fs::path result =
        db.update_identity(QStringLiteral(" Family   Accounts "), true, pointer());
    EXPECT_EQ(result, file("Family_Accounts.db"));
    EXPECT_EQ(db.path(), result);
    EXPECT_FALSE(fs::exists(file("Old_Name.db")));
    EXPECT_EQ(pointer_text(), QStringLiteral("Family_Accounts.db"));
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(stored_name(), QStringLiteral("Family   Accounts"));
    EXPECT_EQ(db.display_name(), QStringLiteral("Family   Accounts"));
}

// U+202E stays in the stored and displayed name. No entry in the folder listing contains it, so no
// file, log or pending record carries it in its name.
TEST_F(RenameTest, ADirectionMarkStaysInTheNameAndOutOfTheFileName) {
    make_unlocked();
    const QString name = QStringLiteral("Family \u202ERecords");
    EXPECT_EQ(db.update_identity(name, true, pointer()), file("Family_Records.db"));
    EXPECT_FALSE(fs::exists(file("Old_Name.db")));
    for (const std::string& entry : listing())
        EXPECT_EQ(entry.find("\u202E"), std::string::npos) << entry;
    EXPECT_EQ(pointer_text(), QStringLiteral("Family_Records.db"));
    EXPECT_EQ(stored_name(), name);
    EXPECT_EQ(db.display_name(), name);
}

// With the rename flag false, the callback never runs, the folder listing is unchanged and the
// current path is returned. Only the name row changes.
TEST_F(RenameTest, WithoutRenamingOnlyTheNameIsStored) {
    make_unlocked();
    bool called = false;
    const std::vector<std::string> before = listing();
    EXPECT_EQ(db.update_identity(QStringLiteral("Our Money"), false,
                                 [&](const fs::path&) { called = true; }),
              file("Old_Name.db"));
    EXPECT_FALSE(called);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(stored_name(), QStringLiteral("Our Money"));
}

// "Old   Name" maps to Old_Name.db, the current file, so nothing moves and the pointer callback is
// not called. The new name is still stored.
TEST_F(RenameTest, ANameOfTheSameFileKeepsTheFile) {
    make_unlocked();
    bool called = false;
    db.update_identity(QStringLiteral("Old   Name"), true, [&](const fs::path&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(db.path(), file("Old_Name.db"));
    EXPECT_EQ(stored_name(), QStringLiteral("Old   Name"));
#ifdef _WIN32
    // Another letter case names the same file here.
    db.update_identity(QStringLiteral("OLD NAME"), true, [&](const fs::path&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(db.path(), file("Old_Name.db"));
    EXPECT_EQ(stored_name(), QStringLiteral("OLD NAME"));
#endif
}

// The clash with an existing file is checked before the lock, so even a locked store gets
// FileExistsError. The other file's bytes, the path and the pointer all stay. After unlocking, the
// stored name shows neither attempt wrote it.
TEST_F(RenameTest, AnotherFileUnderTheNameIsRefusedBeforeTheLockedCheck) {
    make_unlocked();
    test::make_encrypted_store(file("Other.db"), QStringLiteral("other password"));
    const QByteArray other = test::read_file(file("Other.db"));
    for (const bool locked : {false, true}) {
        if (locked) db.lock();
        try {
            db.update_identity(QStringLiteral("Other"), true, pointer());
            ADD_FAILURE() << "no error";
        } catch (const FileExistsError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("A database named Other.db already exists."));
        }
        EXPECT_EQ(db.path(), file("Old_Name.db"));
        EXPECT_EQ(pointer_text(), QStringLiteral("Old_Name.db"));
        EXPECT_EQ(test::read_file(file("Other.db")), other);
    }
    db.unlock(PASSWORD);
    EXPECT_EQ(stored_name(), QStringLiteral("Old Name"));
}

// With no clash, a locked store is refused with this message, and the file and pointer stay where
// they were.
TEST_F(RenameTest, ALockedStoreIsRefused) {
    make_unlocked();
    db.lock();
    try {
        db.update_identity(QStringLiteral("New"), true, pointer());
        ADD_FAILURE() << "no error";
    } catch (const DatabaseLockedError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unlock the database before changing its name."));
    }
    EXPECT_TRUE(fs::exists(file("Old_Name.db")));
    EXPECT_EQ(pointer_text(), QStringLiteral("Old_Name.db"));
}

// Two failures after the file has moved: the pointer callback throws, or FailAt fires at the
// renamed step. Each must move the file back and leave the path, the pointer, the open session,
// the record and the name as they were. The listing check shows no new file, log or pending record
// remains.
TEST_F(RenameTest, AFailureAfterTheMoveLeavesEverythingAsItWas) {
    make_unlocked();
    // Stores "Old Name" first, so the name each failure must keep is known.
    db.update_identity(QStringLiteral("Old Name"), false);
    const std::vector<std::string> before = listing();
    struct Case {
        const char* name;
        std::optional<Database::Step> failing_step;
        RememberPath remember;
    };
    const std::vector<Case> cases = {
        {"pointer not written", std::nullopt,
         [](const fs::path&) { throw FileSystemError(QStringLiteral("disk full")); }},
        {"unlock after the move", Database::Step::renamed, {}},
    };
    for (const Case& c : cases) {
        // The first case injects nothing and fails only through its callback. A FailAt is armed
        // only when a step is given, and it ends with each loop pass.
        std::optional<FailAt> fail;
        if (c.failing_step) fail.emplace(*c.failing_step);
        EXPECT_THROW(db.update_identity(QStringLiteral("New Name"), true, c.remember), Error)
            << c.name;
        EXPECT_EQ(listing(), before) << c.name;
        EXPECT_EQ(db.path(), file("Old_Name.db")) << c.name;
        EXPECT_EQ(pointer_text(), QStringLiteral("Old_Name.db")) << c.name;
        EXPECT_TRUE(db.is_unlocked()) << c.name;
        EXPECT_EQ(records(), 1) << c.name;
        EXPECT_EQ(stored_name(), QStringLiteral("Old Name")) << c.name;
        EXPECT_EQ(db.display_name(), QStringLiteral("Old Name")) << c.name;
    }
}

// While the file moves, a record in the folder names both of its names, so
// that a start after a kill finds it; it is gone once the pointer is written
// or the move is undone.
TEST_F(RenameTest, ThePendingRenameIsRecordedOnlyWhileTheFileMoves) {
    make_unlocked();
    std::optional<PendingRename> during;
    // The step hook is set through a static setter and called at each step. At renamed it captures
    // the pending-rename record as it is in the middle of the move.
    Database::set_step_hook_for_testing([&](Database::Step step) {
        if (step == Database::Step::renamed) during = read_pending_rename(folder());
    });
    db.update_identity(QStringLiteral("New Name"), true, pointer());
    // Cleared right after the call, before the assertions, so later calls run without it.
    Database::set_step_hook_for_testing({});
    ASSERT_TRUE(during);
    EXPECT_EQ(during->from, file("Old_Name.db"));
    EXPECT_EQ(during->to, file("New_Name.db"));
    EXPECT_FALSE(fs::exists(file(PENDING_RENAME_FILENAME)));

    {
        // A failure at the renamed step undoes the move and removes the record too. The path stays
        // New_Name.db from the rename above.
        const FailAt failure(Database::Step::renamed);
        EXPECT_THROW(db.update_identity(QStringLiteral("Third"), true, pointer()), Error);
    }
    EXPECT_EQ(db.path(), file("New_Name.db"));
    EXPECT_FALSE(fs::exists(file(PENDING_RENAME_FILENAME)));
}

// A log left under the new name by some other file would be applied to the
// moved database by its next open.
TEST_F(RenameTest, AStaleLogUnderTheNewNameIsNotAppliedToTheMovedFile) {
    // A -wal and -shm copied from another database sit beside the name this store is about to
    // take. The moved store must still hold its own single record, both right after the rename and
    // after a lock and unlock reopen it.
    make_unlocked();
    const fs::path other = folder() / "other" / "New_Name.db";
    fs::create_directories(other.parent_path());
    test::make_encrypted_store(other, PASSWORD);
    {
        // The other file's last writes stay in its log while this connection lives.
        SqlCipherConnection writer = Database::_open_encrypted(other, PASSWORD);
        // WAL mode with automatic checkpoints off keeps the 20 inserts in the -wal file rather
        // than the main file, so the copied log really holds pages.
        writer.query(QStringLiteral("PRAGMA journal_mode = WAL"));
        writer.query(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        for (int i = 0; i < 20; ++i)
            writer.execute(QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, "
                                          "vp_key, vp_value) VALUES ('Other', 'Log', ?, 'x')"),
                           {i});
        writer.commit();
        // Copied while the writer is still open, because closing the last connection can
        // checkpoint the log and delete it.
        for (const char* suffix : {"-wal", "-shm"})
            fs::copy_file(fs::path(other).concat(suffix),
                          fs::path(file("New_Name.db")).concat(suffix));
        writer.close();
    }
    db.update_identity(QStringLiteral("New Name"), true, pointer());
    EXPECT_EQ(db.path(), file("New_Name.db"));
    EXPECT_EQ(records(), 1);
    db.lock();
    db.unlock(PASSWORD);
    EXPECT_EQ(records(), 1);
}

// A legacy file without its password keys holds records: it moves with its
// name, and the first password later carries them over.
TEST_F(RenameTest, WithoutAPasswordALegacyFileMovesWithItsName) {
    test::LegacyFile legacy;
    legacy.without_key(SALT_KEY).row(test::LegacyRow{.key = QStringLiteral("kept")});
    legacy.write(db.path());
    const QByteArray original = test::read_file(db.path());
    db.initialize();

    db.update_identity(QStringLiteral("My Family"), true, pointer());
    EXPECT_EQ(db.path(), file("My_Family.db"));
    EXPECT_FALSE(fs::exists(file("Old_Name.db")));
    // Identical bytes show the legacy file was moved as it was, not rewritten.
    EXPECT_EQ(test::read_file(file("My_Family.db")), original);
    EXPECT_EQ(pointer_text(), QStringLiteral("My_Family.db"));
    EXPECT_FALSE(fs::exists(file(PENDING_RENAME_FILENAME)));

    // The first password then carries the legacy record over and stores the name given during the
    // rename.
    db.create_encrypted(PASSWORD);
    EXPECT_EQ(stored_name(), QStringLiteral("My Family"));
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT vp_key FROM vaspen"))->at(0), Value("kept"));
}

TEST_F(RenameTest, WithoutAPasswordOnlyThePathAndPointerChange) {
    // With an empty file, only the path and pointer change. The file named by the new path is
    // first created by create_encrypted.
    test::write_file(db.path(), {});
    db.update_identity(QStringLiteral("Family Accounts"), true, pointer());
    EXPECT_EQ(db.path(), file("Family_Accounts.db"));
    EXPECT_EQ(pointer_text(), QStringLiteral("Family_Accounts.db"));
    EXPECT_TRUE(fs::exists(file("Old_Name.db")));  // the empty file stays
    EXPECT_EQ(db.display_name(), QStringLiteral("Family Accounts"));

    db.create_encrypted(PASSWORD);
    EXPECT_TRUE(fs::exists(file("Family_Accounts.db")));
    EXPECT_EQ(stored_name(), QStringLiteral("Family Accounts"));
}

// A legacy file without its password keys keeps its records when the first
// password is set; the name the user gave meanwhile is the one stored.
TEST_F(RenameTest, WithoutAPasswordTheGivenNameOutlivesTheFirstPasswordOverALegacyFile) {
    // The rename flag is false, so nothing moves. The name given before the first password is
    // still the stored one after create_encrypted runs over the legacy rows.
    test::LegacyFile legacy;
    legacy.without_key(SALT_KEY).row(test::LegacyRow{});
    legacy.write(db.path());
    db.initialize();
    db.update_identity(QStringLiteral("My Family"), false, pointer());
    db.create_encrypted(PASSWORD);
    EXPECT_EQ(stored_name(), QStringLiteral("My Family"));
    EXPECT_EQ(db.display_name(), QStringLiteral("My Family"));
    EXPECT_EQ(records(), 1);
}

// A failing pointer write propagates as FileSystemError, and neither the path nor the display name
// changes. Both are updated only after the pointer is written.
TEST_F(RenameTest, WithoutAPasswordAFailedPointerKeepsPathAndName) {
    const QString name_before = db.display_name();
    EXPECT_THROW(db.update_identity(
                     QStringLiteral("Family Accounts"), true,
                     [](const fs::path&) { throw FileSystemError(QStringLiteral("disk full")); }),
                 FileSystemError);
    EXPECT_EQ(db.path(), file("Old_Name.db"));
    EXPECT_EQ(db.display_name(), name_before);
    EXPECT_EQ(pointer_text(), QStringLiteral("Old_Name.db"));
}

}  // namespace
}  // namespace vaspen
