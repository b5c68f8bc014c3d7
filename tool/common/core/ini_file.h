#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// An INI text kept line by line, so that a save changes only the values it sets. Section
/// names, key names and values are UTF-8 at this interface. The file is code page 932, or
/// UTF-8 after a byte-order mark when some line cannot be held in code page 932 exactly, so
/// that whatever is set reads back as it was. Section and key names match without regard to
/// ASCII case; the first section and the first key of a name win. Lines that are neither a
/// section header nor "key=value" (comments, blank lines, anything else) are kept.
class IniFile
{
public:
    enum class Encoding { Cp932, Utf8 };

    /// How bytes without a byte-order mark are read, and what a write does with the encoding.
    enum class Policy {
        /// Code page 932 unless a byte-order mark says UTF-8; written as code page 932 whenever
        /// every line allows it, every line ended by CR LF.
        Cp932First,
        /// UTF-8 when the bytes are valid UTF-8 with some non-ASCII text in them (what editors
        /// on Linux write), with or without a byte-order mark; else code page 932. Written in
        /// the encoding read, the mark and every line's end as they were, so that lines a write
        /// does not change keep their bytes; a value code page 932 cannot hold turns the file
        /// into UTF-8 after a byte-order mark.
        AsRead,
    };

    /// Takes the file's bytes. Lines end with LF or CR LF.
    static IniFile parse(std::string_view bytes, Policy policy = Policy::Cp932First);

    /// The encoding the parsed bytes were in.
    Encoding encoding() const { return m_encoding; }

    /// The value after the "=", with blanks around it removed; nothing when the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    /// Replaces the value of an existing key in place (the key's spelling is kept), else adds
    /// the key after the last key of its section, else appends the section with the key.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    /// The file's bytes. Under `Policy::AsRead` see there; under `Policy::Cp932First` every
    /// line, each ended by CR LF: code page 932 when every line can be held there
    /// exactly, else UTF-8 after a byte-order mark. A line that was not set keeps its bytes as
    /// long as the encoding stays; one whose bytes are not valid in its own encoding is kept
    /// as it is in either case, since converting it would lose what it holds.
    std::string bytes() const;

private:
    struct Line
    {
        std::string text; // bytes in `encoding`
        Encoding encoding;
        std::string end = "\r\n"; // as read (AsRead); empty on a last line without one
        // A line of a UTF-8 file that is not UTF-8 (kept from the code page 932 file it once
        // was): read as code page 932, written back as it stands.
        bool keptAsWritten = false;
        // A line whose value a caller has set: what it means is owned, not its bytes.
        bool owned = false;
    };

    std::string cp932FirstBytes() const;
    std::string asReadBytes() const;

    // A line holding `text` (UTF-8): code page 932 when that holds it exactly.
    static Line lineOf(std::string_view text);
    // Whether a line's name part equals `name` (UTF-8).
    static bool matches(const Line &line, std::string_view namePart, std::string_view name);

    // Index of the header line of the first section of that name, or nothing.
    std::optional<size_t> findSection(std::string_view section) const;
    // Index of the line holding the key within the section starting at `header`, or nothing.
    std::optional<size_t> findKey(size_t header, std::string_view key) const;
    // One past the last line of the section starting at `header`.
    size_t sectionEnd(size_t header) const;

    std::vector<Line> m_lines;
    Encoding m_encoding = Encoding::Cp932;
    Policy m_policy = Policy::Cp932First;
    bool m_byteOrderMark = false;
    std::string m_lineEnd = "\r\n"; // for new lines: the first line's end, as read
};

/// The settings file of a program: its path with the extension replaced by ".ini" (or ".ini"
/// added when the name has none).
std::string settingsPathFor(const std::string &programPath);

} // namespace qmx
