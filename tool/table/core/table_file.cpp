#include "table_file.h"
#include "hex_digit.h"

#include "cp932.h"
#include "file_io.h"
#include "text_trim.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace qmx {
namespace {

// Blanks and control characters, as the writer strips them from both ends of a text.
bool isTrimmed(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

std::string trimmed(const std::string &text)
{
    return std::string(qmx::trimmed(text, isTrimmed));
}

// The keys the reader looks for at the start of every field after the three first texts.
bool startsWithKey(std::string_view field)
{
    for (std::string_view key : {"Twc:", "Twb:", "Twr:", "Twp:", "Twd:"})
        if (field.starts_with(key))
            return true;
    return false;
}

constexpr int kResultColumn = 4;

constexpr const char *kNoHeaderMessage = "the file does not begin with \"Q-MX5 Table File\"";

constexpr const char *kBinaryMessage =
    "the file holds zero bytes, which no text file does: it is not a table file";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The number in a row line's brackets, or 0 when they hold anything but digits. Only a
// number past the last row matters, so the count stops growing there.
int rowNumber(std::string_view line)
{
    const size_t close = line.find(']');
    if (close == std::string_view::npos || close < 2)
        return 0;
    int number = 0;
    for (char c : line.substr(1, close - 1)) {
        if (c < '0' || c > '9')
            return 0;
        number = std::min(number * 10 + (c - '0'), 1000000);
    }
    return number;
}

// The code page 932 bytes of a trimmed text as it goes into a row line. Whatever would make
// the reader see something else than this one field becomes the nearest character that reads
// back as text (see TableTextChange).
std::string fileText(std::string text, int column)
{
    // A line break would end the row line, losing every later field and row.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::string withoutCommas;
    withoutCommas.reserve(text.size());
    for (char c : text) {
        if (c == ',')
            withoutCommas += "\xEF\xBC\x8C"; // U+FF0C FULLWIDTH COMMA
        else
            withoutCommas += c;
    }
    std::string bytes = utf8ToCp932(withoutCommas);
    if (column == kResultColumn && startsWithKey(bytes))
        bytes.replace(3, 1, "\x81\x46"); // U+FF1A FULLWIDTH COLON
    return bytes;
}

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendf(std::string &out, const char *format, int a)
{
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, format, a);
    out.append(buffer, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

// "Twc:...,Twb:...,Twr:...,Twp:0:... ...,...,Twd:<digits>" without a final comma.
std::string keyedFields(const LearnEntry &e)
{
    std::string out;
    appendf(out, "Twc:%03d,", e.carrier);
    appendf(out, "Twb:%03d,", e.dataCount);
    appendf(out, "Twr:%03d,", e.repeat);
    for (int k = 0; k < LearnEntry::kPairs; ++k) {
        const auto i = static_cast<size_t>(k);
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, "Twp:%01X:%05d %06d,",
                                    static_cast<unsigned>(k), e.hiWidth[i], e.wiWidth[i]);
        out.append(buffer, static_cast<size_t>(std::clamp(n, 0, 63)));
    }
    out += "Twd:";
    out += symbolDigits(e);
    return out;
}

// A decimal integer read whole: blanks around it, an optional sign, at least one digit and
// nothing else. A number of any length is read; beyond int32 it is held at a value just
// outside, so that a range check refuses it rather than seeing it wrapped or cut.
bool parseDecimal(std::string_view s, int64_t *value)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    constexpr int64_t kHeld = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = std::min(v * 10 + (c - '0'), kHeld);
    }
    *value = negative ? -v : v;
    return true;
}

// The value once the range check has passed (or a value in int32 for the text fields' 0).
int32_t narrow(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

std::string_view afterKey(std::string_view field)
{
    return field.substr(std::min<size_t>(4, field.size()));
}

std::string_view part(std::string_view s, size_t firstChar, size_t count)
{
    // 1-based character positions, as the row line's layout counts them.
    if (firstChar - 1 >= s.size())
        return {};
    return s.substr(firstChar - 1, count);
}

enum class Item { Result, Carrier, Count, Repeat, Pair, Symbols, None };

struct FieldError
{
    std::string field;
    std::string message;
};

std::string quoted(std::string_view s)
{
    return "\"" + cp932ToUtf8(s) + "\"";
}

constexpr const char *kTextColumns[] = {"Carry", "Frames", "Comments", "Result"};

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t length = 1;
        unsigned min = 0;
        unsigned value = c;
        if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            min = 0x10000;
            value = c & 0x07u;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            min = 0x800;
            value = c & 0x0Fu;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            min = 0x80;
            value = c & 0x1Fu;
        } else if (c >= 0x80) {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0u) != 0x80u)
                return false;
            value = value << 6 | (t & 0x3Fu);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The UTF-8 text of a field as the file holds it. A text that is not valid in the file's
// encoding is an error rather than a text with replacement characters in it: the table would
// show, and the next save would store, something else than the file holds.
bool fileTextToUtf8(std::string_view field, bool utf8File, int column, std::string *text,
                    FieldError &error)
{
    if (utf8File) {
        if (isUtf8(field)) {
            text->assign(field);
            return true;
        }
    } else {
        bool lossy = false;
        std::string converted = cp932ToUtf8(field, &lossy);
        if (!lossy) {
            *text = std::move(converted);
            return true;
        }
    }
    error = {kTextColumns[column - 1],
             utf8File ? "the text is not valid UTF-8, which the file's byte-order mark promises"
                      : "the text is not valid code page 932 (Shift-JIS); a file saved as "
                        "UTF-8 needs a byte-order mark to be read as such"};
    return false;
}

// What a row line that was read reached; a last line without its line end that stops short
// of its symbols was cut off.
struct RowEnd
{
    bool symbolsRead = false;
    size_t digits = 0;
};

// Fills `row` from one row line (without its line end). Returns false with `error` when a
// pulse pair or a symbol cannot be read. The line end counts as one more comma, so a line that
// ends in a comma before its line end carries an empty last field, read as the expected item;
// only the last line of a file without a line end gets a comma when it lacks one.
bool parseRowLine(std::string line, bool hadLineEnd, bool utf8File, LearnRow &row,
                  FieldError &error, RowEnd &end)
{
    if (hadLineEnd || line.empty() || line.back() != ',')
        line += ',';
    const bool twoDigit = line.size() > 3 && line[3] == ']';
    const size_t start = twoDigit ? 5 : 6;
    if (start >= line.size())
        return true;

    LearnEntry &e = row.entry;
    std::string_view rest = std::string_view(line).substr(start);
    int index = 0;
    Item expected = twoDigit ? Item::Carrier : Item::Result;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view field = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);

        if (index < 3) {
            std::string *texts[] = {&row.carry, &row.frames, &row.comments};
            if (!fileTextToUtf8(field, utf8File, index + 1, texts[index], error))
                return false;
            ++index;
            continue;
        }

        const std::string_view key = field.substr(0, std::min<size_t>(4, field.size()));
        Item item = expected;
        if (key == "Twc:")
            item = Item::Carrier;
        else if (key == "Twb:")
            item = Item::Count;
        else if (key == "Twr:")
            item = Item::Repeat;
        else if (key == "Twp:")
            item = Item::Pair;
        else if (key == "Twd:")
            item = Item::Symbols;

        switch (item) {
        case Item::None:
            break;
        case Item::Result:
            if (!fileTextToUtf8(field, utf8File, kResultColumn, &row.result, error))
                return false;
            expected = Item::Carrier;
            break;
        case Item::Carrier:
        case Item::Count:
        case Item::Repeat: {
            // Not an integer at all reads 0; an integer is read whole and checked with the
            // rest of the entry once the line is read.
            int64_t value = 0;
            if (!parseDecimal(afterKey(field), &value))
                value = 0;
            if (item == Item::Carrier) {
                e.carrier = narrow(value);
                expected = Item::Count;
            } else if (item == Item::Count) {
                e.dataCount = narrow(value);
                expected = Item::Repeat;
            } else {
                e.repeat = narrow(value);
                expected = Item::Pair;
            }
            break;
        }
        case Item::Pair: {
            const std::string_view pair = afterKey(field);
            const int k = pair.empty() ? -1 : hexDigitValue(pair[0]);
            if (k < 0) {
                error = {"Twp",
                         "pulse-pair index " + quoted(part(pair, 1, 1)) + " is not a hex digit"};
                return false;
            }
            // "K:" then the Hi width, a blank and the Wi width, each read whole: the writer
            // gives a width more digits than its five or six when it needs them.
            std::string_view widths = pair.size() > 2 ? pair.substr(2) : std::string_view();
            while (!widths.empty() && widths.front() == ' ')
                widths.remove_prefix(1);
            const size_t blank = widths.find(' ');
            const std::string_view hiText = widths.substr(0, blank);
            const std::string_view wiText =
                blank == std::string_view::npos ? std::string_view() : widths.substr(blank + 1);
            int64_t hi = 0;
            int64_t wi = 0;
            if (!parseDecimal(hiText, &hi)) {
                error = {"Twp", "Hi width " + quoted(hiText) + " is not an integer"};
                return false;
            }
            if (!parseDecimal(wiText, &wi)) {
                error = {"Twp", "Wi width " + quoted(wiText) + " is not an integer"};
                return false;
            }
            e.hiWidth[static_cast<size_t>(k)] = narrow(hi);
            e.wiWidth[static_cast<size_t>(k)] = narrow(wi);
            expected = k == LearnEntry::kPairs - 1 ? Item::Symbols : Item::Pair;
            break;
        }
        case Item::Symbols: {
            const std::string_view digits = afterKey(field);
            const size_t count = std::min<size_t>(digits.size(), LearnEntry::kMaxSymbols);
            for (size_t i = 0; i < count; ++i) {
                const int v = hexDigitValue(digits[i]);
                if (v < 0) {
                    error = {"Twd", "symbol " + std::to_string(i + 1) + " " +
                                        quoted(digits.substr(i, 1)) + " is not a hex digit"};
                    return false;
                }
                e.symbols[i] = static_cast<uint8_t>(v);
            }
            end.symbolsRead = true;
            end.digits = digits.size();
            expected = Item::None;
            break;
        }
        }
    }
    return true;
}

// Cuts the bytes into lines at LF, dropping a CR before it.
class LineReader
{
public:
    explicit LineReader(std::string_view bytes) : m_rest(bytes) {}

    bool next(std::string_view *line, bool *hadLineEnd = nullptr)
    {
        if (m_rest.empty())
            return false;
        const size_t lf = m_rest.find('\n');
        if (hadLineEnd)
            *hadLineEnd = lf != std::string_view::npos;
        std::string_view l = m_rest.substr(0, lf);
        m_rest.remove_prefix(lf == std::string_view::npos ? m_rest.size() : lf + 1);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        *line = l;
        return true;
    }

private:
    std::string_view m_rest;
};

} // namespace

std::string describeTextChange(const TableTextChange &change)
{
    static const char *const kColumns[] = {"", "Carry", "Frames", "Comments", "Result"};
    const int column = std::clamp(change.column, 0, 4);
    char row[8];
    std::snprintf(row, sizeof row, "%03d", std::clamp(change.row, 0, 999));
    return std::string("[") + row + "] " + kColumns[column] + ": \"" + change.original + "\" → \"" +
           change.stored + "\"";
}

std::string tableFileBytes(const LearnTable &table, std::vector<TableTextChange> *changes)
{
    if (changes)
        changes->clear();
    std::string out;
    out.reserve(LearnTable::kRows * 400);
    out += kTableFileHeader;
    out += "\r\n";
    for (int r = 1; r <= LearnTable::kRows; ++r) {
        const LearnRow &row = table.row(r);
        appendf(out, "[%03d],", r);
        int column = 0;
        for (const std::string *text : {&row.carry, &row.frames, &row.comments, &row.result}) {
            ++column;
            const std::string wanted = trimmed(*text);
            const std::string bytes = fileText(wanted, column);
            out += bytes;
            out += ',';
            // Plain ASCII that went in unchanged reads back unchanged; anything else is
            // compared by reading it back, which also catches characters that code page 932
            // holds only as a look-alike.
            if (changes && !(bytes == wanted && isAscii(bytes))) {
                std::string stored = cp932ToUtf8(bytes);
                if (stored != wanted)
                    changes->push_back({r, column, *text, std::move(stored)});
            }
        }
        out += keyedFields(row.entry);
        out += ",\r\n";
    }
    return out;
}

bool WriteTableFile(const LearnTable &table, const std::string &path, std::string *error,
                    std::vector<TableTextChange> *changes)
{
    return replaceFileContents(path, tableFileBytes(table, changes), error);
}

TableReadResult parseTableFile(std::string_view bytes, bool acceptWithoutHeader)
{
    TableReadResult result;
    LineReader lines(bytes);
    std::string_view line;
    const bool hasFirstLine = lines.next(&line);
    if (hasFirstLine && line.find('\0') != std::string_view::npos) {
        result.status = TableReadResult::Status::Refused;
        result.message = kBinaryMessage;
        return result;
    }
    if ((!hasFirstLine || line.find(kTableFileHeader) == std::string_view::npos) &&
        !acceptWithoutHeader) {
        result.status = TableReadResult::Status::NoHeader;
        result.message = kNoHeaderMessage;
        return result;
    }
    // As the settings file does, a byte-order mark says the texts are UTF-8.
    const bool utf8File = hasFirstLine && line.starts_with(kByteOrderMark);
    const auto fail = [&result](int lineNumber, const std::string &field,
                                const std::string &message) {
        result.status = TableReadResult::Status::BadField;
        result.line = lineNumber;
        result.field = field;
        result.message = "line " + std::to_string(lineNumber) +
                         (field.empty() ? std::string() : ", " + field) + ": " + message;
        result.table.ClearLearnTable();
        return result;
    };
    bool hadLineEnd = false;
    // Row lines past the 250th are not read, but one numbered beyond 250 is still refused:
    // its code has no row to go to, and loading the rest would drop it unnoticed.
    for (int r = 1; lines.next(&line, &hadLineEnd); ++r) {
        if (line.empty() || line.front() != '[')
            break;
        const int lineNumber = r + 1;
        if (const int number = rowNumber(line); number > LearnTable::kRows)
            return fail(lineNumber, "row number",
                        std::to_string(number) + " is beyond " + std::to_string(LearnTable::kRows) +
                            " (a table has rows 1 to " + std::to_string(LearnTable::kRows) + ")");
        if (r > LearnTable::kRows)
            continue;
        if (line.find('\0') != std::string_view::npos)
            return fail(lineNumber, "", kBinaryMessage);
        FieldError error;
        RowEnd end;
        const bool parsed =
            parseRowLine(std::string(line), hadLineEnd, utf8File, result.table.row(r), error, end);
        const int32_t count = result.table.row(r).entry.dataCount;
        const bool complete =
            end.symbolsRead && (count <= 0 || end.digits >= static_cast<size_t>(count));
        if (!hadLineEnd && !complete)
            return fail(lineNumber, "",
                        "the file ends in the middle of this row line; it looks cut off");
        if (!parsed)
            return fail(lineNumber, error.field, error.message);
        // A value the board's commands cannot carry would go out as another one, or be
        // refused by the board in the middle of a registration.
        if (const auto problem = entryProblem(result.table.row(r).entry))
            return fail(lineNumber, problem->field, problem->message);
    }
    result.status = TableReadResult::Status::Loaded;
    return result;
}

TableReadResult ReadTableFile(const std::string &path, bool acceptWithoutHeader)
{
    // Enough for any header line; the header may stand anywhere in it.
    constexpr size_t kFirstLineLimit = 4096;

    TableReadResult result;
    const auto fail = [&result](const InputFile &file) {
        result.status = file.status() == InputFile::Status::Refused
                            ? TableReadResult::Status::Refused
                            : TableReadResult::Status::CannotOpen;
        result.message = file.error();
        return result;
    };
    InputFile file(path);
    std::string bytes;
    if (!file.readLine(kFirstLineLimit, &bytes))
        return fail(file);
    // Binary data is said to be so at once, rather than asked about as a file without header.
    if (bytes.find('\0') != std::string::npos) {
        result.status = TableReadResult::Status::Refused;
        result.message = kBinaryMessage;
        return result;
    }
    if (!acceptWithoutHeader && bytes.find(kTableFileHeader) == std::string::npos) {
        result.status = TableReadResult::Status::NoHeader;
        result.message = kNoHeaderMessage;
        return result;
    }
    if (!file.readRest(&bytes))
        return fail(file);
    return parseTableFile(bytes, true);
}

std::vector<std::string> tableDetailLines(const LearnTable &table)
{
    std::vector<std::string> lines;
    for (int r = 1; r <= LearnTable::kRows; ++r) {
        const LearnEntry &e = table.row(r).entry;
        if (e.carrier == 0)
            continue;
        std::string line;
        appendf(line, "[%03d] ", r);
        line += keyedFields(e);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace qmx
