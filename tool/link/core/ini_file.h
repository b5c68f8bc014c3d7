#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// An INI text kept line by line, so that a save changes only the values it sets. Works on the
/// file's own bytes (code page 932): converting texts is the caller's business. Section and key
/// names match without regard to ASCII case; the first section and the first key of a name win.
/// Lines that are neither a section header nor "key=value" (comments, blank lines, anything
/// else) are kept as they are.
class IniFile
{
public:
    /// Takes the file's bytes; lines end with LF or CR LF.
    static IniFile parse(std::string_view bytes);

    /// The value after the "=", with blanks around it removed; nothing when the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    /// Replaces the value of an existing key in place (the key's spelling is kept), else adds
    /// the key after the last key of its section, else appends the section with the key.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    /// Every line, each ended by CR LF.
    std::string bytes() const;

private:
    // Index of the header line of the first section of that name, or nothing.
    std::optional<size_t> findSection(std::string_view section) const;
    // Index of the line holding the key within the section starting at `header`, or nothing.
    std::optional<size_t> findKey(size_t header, std::string_view key) const;
    // One past the last line of the section starting at `header`.
    size_t sectionEnd(size_t header) const;

    std::vector<std::string> m_lines;
};

} // namespace qmx
