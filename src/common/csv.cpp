#include "common/csv.h"

#include <QFile>
#include <QStringEncoder>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "common/clock.h"
#include "common/errors.h"
#include "common/path_text.h"
#include "common/text.h"
#include "platform/platform.h"

namespace vaspen::csv {
namespace {

constexpr char16_t DELIMITER = u',';
constexpr char16_t QUOTE = u'"';
constexpr QByteArrayView UTF8_BOM = "\xEF\xBB\xBF";
// Rows are gathered into chunks of about this size before each write.
constexpr qsizetype WRITE_CHUNK = 256 * 1024;

struct Placeholder {
    QStringView name;
    QString value;
};

// Fills the {name} placeholders of `pattern` in one pass, so a filled-in
// value (a path may hold braces) is never read as a placeholder.
QString fill(QStringView pattern, std::initializer_list<Placeholder> values) {
    QString out;
    out.reserve(pattern.size());
    qsizetype i = 0;
    while (i < pattern.size()) {
        const auto match = std::find_if(values.begin(), values.end(), [&](const Placeholder& p) {
            return pattern.sliced(i).startsWith(p.name);
        });
        if (match == values.end()) {
            out.append(pattern[i++]);
            continue;
        }
        out.append(match->value);
        i += match->name.size();
    }
    return out;
}

QString row_number(std::int64_t row) { return QString::number(row); }

// ---- Parsing ----------------------------------------------------------------------------

bool is_row_end(QChar c) { return c == u'\r' || c == u'\n'; }

// Splits decoded text into records: comma-delimited fields, double-quote
// quoting with doubled inner quotes, rows ended by CRLF, LF or CR alone. A
// quote inside an unquoted field is an ordinary character; after a closing
// quote only a comma or the row's end may follow, and the text must not end
// inside quotes.
class RecordParser {
public:
    explicit RecordParser(QStringView text) : _text(text) {}

    // The next record's fields (none for an empty line); false at the end.
    bool next(QStringList& fields) {
        fields.clear();
        if (_at_end()) return false;
        ++_record;
        if (is_row_end(_text[_pos])) {
            _skip_row_end();
            return true;
        }
        for (;;) {
            fields.append(_next_is(QUOTE) ? _quoted_field() : _bare_field());
            if (_at_end()) return true;
            if (_text[_pos] == DELIMITER) {
                ++_pos;
                continue;
            }
            _skip_row_end();
            return true;
        }
    }

    // The record number of the last record returned, from 1.
    std::int64_t record() const { return _record; }

private:
    bool _at_end() const { return _pos >= _text.size(); }
    bool _next_is(char16_t c) const { return !_at_end() && _text[_pos] == c; }

    void _skip_row_end() {
        if (_text[_pos++] == u'\r' && _next_is(u'\n')) ++_pos;
    }

    QString _bare_field() {
        const qsizetype start = _pos;
        while (!_at_end() && _text[_pos] != DELIMITER && !is_row_end(_text[_pos])) ++_pos;
        return _text.sliced(start, _pos - start).toString();
    }

    QString _quoted_field() {
        ++_pos;  // the opening quote
        QString field;
        for (;;) {
            const qsizetype quote = _text.indexOf(QChar(QUOTE), _pos);
            if (quote < 0) _fail(QStringLiteral("The file ends inside a quoted field."));
            field.append(_text.sliced(_pos, quote - _pos));
            _pos = quote + 1;
            if (!_next_is(QUOTE)) break;
            field.append(QChar(QUOTE));
            ++_pos;
        }
        if (!_at_end() && _text[_pos] != DELIMITER && !is_row_end(_text[_pos]))
            _fail(QStringLiteral(
                "A closing quote is followed by a character other than a comma or a line end."));
        return field;
    }

    [[noreturn]] void _fail(const QString& reason) const {
        throw CsvFormatError(QStringLiteral("CSV row %1: %2").arg(row_number(_record), reason));
    }

    QStringView _text;
    qsizetype _pos = 0;
    std::int64_t _record = 0;
};

// The ID's text without the trim white space: an optional sign and ASCII
// digits within the 64-bit range; nothing otherwise.
std::optional<std::int64_t> parse_id(const QString& field) {
    const QString trimmed = text::trim(field);
    QStringView digits(trimmed);
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+')) digits = digits.sliced(1);
    if (digits.isEmpty()) return std::nullopt;
    // Gathered as a negative number, whose range is one larger.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (const QChar c : digits) {
        if (c.unicode() < u'0' || c.unicode() > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == lowest) return std::nullopt;
    return -value;
}

bool is_blank_record(const QStringList& fields) {
    return std::all_of(fields.begin(), fields.end(),
                       [](const QString& field) { return text::is_blank(field); });
}

bool is_heading_row(const QStringList& fields, std::span<const QStringView> headings) {
    return std::equal(fields.begin(), fields.end(), headings.begin(), headings.end(),
                      [](const QString& field, QStringView heading) { return field == heading; });
}

QString joined(std::span<const QStringView> headings) {
    QString out;
    for (const QStringView heading : headings) {
        if (!out.isEmpty()) out.append(QStringLiteral(", "));
        out.append(heading);
    }
    return out;
}

QString decode(const QByteArray& bytes) {
    try {
        QString decoded = text::decode_utf8_strict(bytes);
        if (decoded.startsWith(QChar(0xFEFF))) decoded.remove(0, 1);
        return decoded;
    } catch (const TextDecodingError&) {
        throw TextDecodingError(QStringLiteral("The CSV file is not valid UTF-8 text."),
                                std::current_exception());
    }
}

// ---- Reading the file ---------------------------------------------------------------------

std::function<void()>& size_checked_hook() {
    static std::function<void()> hook;
    return hook;
}

[[noreturn]] void fail_reading(const QFile& file, const std::filesystem::path& path) {
    throw FileSystemError(QStringLiteral("%1: '%2'").arg(file.errorString(), path_text(path)));
}

// The whole file, refused once it holds more than the limit, also when it
// grew after its size was checked.
QByteArray read_limited(const std::filesystem::path& path, std::int64_t expected_size,
                        const ReaderMessages& messages) {
    QFile file(platform::to_qstring(path));
    if (!file.open(QIODevice::ReadOnly)) fail_reading(file, path);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(expected_size) + 1);
    constexpr qint64 step = 1 << 20;
    for (;;) {
        const qsizetype held = bytes.size();
        if (held > MAX_IMPORT_FILE_BYTES) throw InvalidValueError(messages.too_large.toString());
        const qint64 wanted = std::min<qint64>(step, MAX_IMPORT_FILE_BYTES + 1 - held);
        bytes.resize(held + static_cast<qsizetype>(wanted));
        const qint64 got = file.read(bytes.data() + held, wanted);
        if (got < 0) fail_reading(file, path);
        bytes.resize(held + static_cast<qsizetype>(got));
        if (got == 0) return bytes;
    }
}

// ---- Writing ---------------------------------------------------------------------------

// Copies the field's units at `out` as bytes while it looks at them, in one
// pass without branches; true when that copy is the field as written: plain
// ASCII with nothing to quote, as most fields are.
bool put_plain_ascii(char* out, QStringView field) {
    const char16_t* units = field.utf16();
    char16_t all = 0;
    bool special = false;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char16_t c = units[i];
        out[i] = static_cast<char>(c);
        all |= c;
        special |= (c == DELIMITER) | (c == QUOTE) | (c == u'\r') | (c == u'\n');
    }
    return all < 0x80 && !special;
}

// Encodes `field` at `out`, in quotes with inner quotes doubled when it needs
// them; `out` has room for three bytes per unit and the two quotes.
char* put_field(QStringEncoder& encoder, char* out, QStringView field) {
    if (put_plain_ascii(out, field)) return out + field.size();
    const bool quoted = std::any_of(field.begin(), field.end(), [](QChar c) {
        return c == DELIMITER || c == QUOTE || c == u'\r' || c == u'\n';
    });
    if (!quoted) return encoder.appendToBuffer(out, field);
    *out++ = '"';
    for (qsizetype quote; (quote = field.indexOf(QChar(QUOTE))) >= 0;) {
        out = encoder.appendToBuffer(out, field.first(quote + 1));
        *out++ = '"';
        field = field.sliced(quote + 1);
    }
    out = encoder.appendToBuffer(out, field);
    *out++ = '"';
    return out;
}

// The row is encoded straight into `out`, which first grows by the most it
// can take: three bytes per UTF-16 unit (a doubled quote takes two), two
// quotes and a delimiter per field, and the row end.
template <typename Text>
void append_any_row(QByteArray& out, std::span<const Text> fields) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    qsizetype room = 2;
    for (const auto& field : fields) room += 3 * field.size() + 3;
    const qsizetype held = out.size();
    out.resize(held + room);
    char* end = out.data() + held;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) *end++ = ',';
        end = put_field(encoder, end, fields[i]);
    }
    *end++ = '\r';
    *end++ = '\n';
    out.resize(end - out.constData());
}

// ---- Reading the text --------------------------------------------------------------------

// Everything after the decoding, on the file's text.
void read_records(const QString& text, const FileFormat& format, const RowSink& sink) {
    const ReaderMessages& messages = format.messages;
    RecordParser parser(text);
    QStringList fields;
    if (!parser.next(fields)) throw InvalidValueError(messages.empty.toString());
    if (!is_heading_row(fields, format.headings))
        throw InvalidValueError(
            fill(messages.headings, {{u"{headings}", joined(format.headings)}}));
    const auto expected = static_cast<qsizetype>(format.headings.size());
    std::int64_t accepted = 0;
    while (parser.next(fields)) {
        if (is_blank_record(fields)) continue;
        if (fields.size() != expected)
            throw InvalidValueError(
                fill(messages.field_count, {{u"{row}", row_number(parser.record())},
                                            {u"{fields}", QString::number(fields.size())},
                                            {u"{expected}", QString::number(expected)}}));
        if (accepted == MAX_IMPORT_ROWS) throw InvalidValueError(messages.too_many_rows.toString());
        const std::optional<std::int64_t> id = parse_id(fields.front());
        if (!id)
            throw InvalidValueError(
                fill(messages.bad_id, {{u"{row}", row_number(parser.record())}}));
        ++accepted;
        sink(DataRow{*id, std::exchange(fields, {})});
        // The next row most likely has the same width; one allocation for its list.
        fields.reserve(expected);
    }
}

}  // namespace

void read_file(const std::filesystem::path& path, const FileFormat& format, const RowSink& sink) {
    const ReaderMessages& messages = format.messages;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw FileNotFoundError(fill(messages.missing_file, {{u"{path}", path_text(path)}}));
    const auto size = translate_filesystem_errors([&] { return std::filesystem::file_size(path); });
    if (size > static_cast<std::uintmax_t>(MAX_IMPORT_FILE_BYTES))
        throw InvalidValueError(messages.too_large.toString());
    if (const auto& hook = size_checked_hook()) hook();
    // The bytes are let go once decoded, before any field is made.
    const QString text = decode(read_limited(path, static_cast<std::int64_t>(size), messages));
    read_records(text, format, sink);
}

void set_size_checked_hook_for_testing(std::function<void()> hook) {
    size_checked_hook() = std::move(hook);
}

void read_text(const QByteArray& bytes, const FileFormat& format, const RowSink& sink) {
    read_records(decode(bytes), format, sink);
}

void append_row(QByteArray& out, std::span<const QString> fields) { append_any_row(out, fields); }

void append_row(QByteArray& out, std::span<const QStringView> fields) {
    append_any_row(out, fields);
}

FileWriter::FileWriter(const std::filesystem::path& path, std::span<const QStringView> headings)
    : _path(path), _file(platform::to_qstring(path)) {
    if (path.has_parent_path())
        translate_filesystem_errors(
            [&] { std::filesystem::create_directories(path.parent_path()); });
    // The file is made aside (an unnamed file where the system has them) and
    // restricted before any byte of it is written.
    if (!_file.open(QIODevice::WriteOnly)) _fail();
    if (!_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) _fail();
    _buffer.reserve(WRITE_CHUNK * 2);
    _buffer.append(UTF8_BOM);
    append_row(_buffer, headings);
}

void FileWriter::write_row(std::span<const QString> fields) {
    append_row(_buffer, fields);
    if (_buffer.size() >= WRITE_CHUNK) _flush();
}

void FileWriter::write_row(std::span<const QStringView> fields) {
    append_row(_buffer, fields);
    if (_buffer.size() >= WRITE_CHUNK) _flush();
}

void FileWriter::commit() {
    _flush();
    if (!_file.commit()) _fail();
}

void FileWriter::_flush() {
    // A short write (a disk that filled up mid-chunk) carries no error of its
    // own; writing the rest either goes on or fails with the system's reason.
    qsizetype written = 0;
    while (written < _buffer.size()) {
        const qint64 step = _file.write(_buffer.constData() + written, _buffer.size() - written);
        if (step <= 0) _fail();
        written += step;
    }
    _buffer.resize(0);
}

void FileWriter::_fail() const {
    throw FileSystemError(QStringLiteral("%1: '%2'").arg(_file.errorString(), path_text(_path)));
}

std::filesystem::path proposed_export_path(const QString& prefix, const QDateTime& now) {
    const std::filesystem::path name =
        platform::to_path(prefix + u'_' + format_file_timestamp(now) + QStringLiteral(".csv"));
    const std::optional<std::filesystem::path> home = platform::home_folder();
    return home ? *home / name : name;
}

ExportTarget export_target(const QString& chosen_name) {
    std::filesystem::path path = platform::expand_user(platform::to_path(chosen_name));
    if (platform::to_qstring(path.extension()).toLower() == QStringLiteral(".csv"))
        return {std::move(path), false};
    path.replace_extension(".csv");
    return {std::move(path), true};
}

}  // namespace vaspen::csv
