// ".ir" signal files: "key: value" lines, "#" lines between the buttons. A button is either
// raw (carrier in Hz and the marks and spaces in µs, mark first) or parsed (a protocol with a
// four-byte address and command, least significant byte first).

#include "code_formats.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qmx::codes {

namespace {

constexpr std::string_view kFileType = "IR signals file";
// The universal remotes' libraries hold their buttons the same way.
constexpr std::string_view kLibraryType = "IR library file";

struct Button
{
    int line = 0;
    std::string name;
    std::string type;
    int typeLine = 0;
    std::string protocol;
    std::optional<uint32_t> address;
    std::optional<uint32_t> command;
    std::optional<uint64_t> frequency;
    std::vector<double> data;
    bool hasData = false;
};

// Four hex bytes, least significant first.
bool parseBytes(std::string_view value, uint32_t &out)
{
    const std::vector<std::string_view> w = words(value);
    if (w.size() != 4)
        return false;
    out = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint64_t b = 0;
        if (w[i].size() != 2 || !parseUnsigned(w[i], b, 16))
            return false;
        out |= static_cast<uint32_t>(b) << (8 * i);
    }
    return true;
}

uint8_t byteOf(uint32_t v, int n)
{
    return static_cast<uint8_t>((v >> (8 * n)) & 0xFF);
}

std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
    return buf;
}

// The generator's press for a parsed button, or why there is none. Field values go in the
// order the remote sends them.
std::string parsedPress(const Button &b, irgen::PressSpec &press)
{
    const uint32_t a = *b.address;
    const uint32_t c = *b.command;
    std::string why;
    const auto tooWide = [&](const char *what, uint32_t v, uint32_t max) {
        if (v > max)
            why += (why.empty() ? "" : ", ") + std::string(what) + " " + hex(v) +
                   " is too wide for " + b.protocol;
    };
    if (equalsNoCase(b.protocol, "NEC")) {
        tooWide("address", a, 0xFF);
        tooWide("command", c, 0xFF);
        press.protocol = "NEC32-R";
        press.data = {byteOf(a, 0), static_cast<uint8_t>(~byteOf(a, 0)), byteOf(c, 0),
                      static_cast<uint8_t>(~byteOf(c, 0))};
    } else if (equalsNoCase(b.protocol, "NECext")) {
        tooWide("address", a, 0xFFFF);
        tooWide("command", c, 0xFFFF);
        press.protocol = "NEC32-R";
        press.data = {byteOf(a, 0), byteOf(a, 1), byteOf(c, 0), byteOf(c, 1)};
    } else if (equalsNoCase(b.protocol, "Samsung32")) {
        tooWide("address", a, 0xFF);
        tooWide("command", c, 0xFF);
        press.protocol = "SAMSUNG32-R";
        press.data = {byteOf(a, 0), byteOf(a, 0), byteOf(c, 0),
                      static_cast<uint8_t>(~byteOf(c, 0))};
    } else if (equalsNoCase(b.protocol, "SIRC")) {
        tooWide("address", a, 0x1F);
        tooWide("command", c, 0x7F);
        press.protocol = "SONY12";
        press.data = {byteOf(c, 0), byteOf(a, 0)};
    } else if (equalsNoCase(b.protocol, "SIRC15")) {
        tooWide("address", a, 0xFF);
        tooWide("command", c, 0x7F);
        press.protocol = "SONY15";
        press.data = {byteOf(c, 0), byteOf(a, 0)};
    } else if (equalsNoCase(b.protocol, "SIRC20")) {
        // 13 address bits: the 5-bit device, then the 8-bit extension.
        tooWide("address", a, 0x1FFF);
        tooWide("command", c, 0x7F);
        press.protocol = "SONY20";
        press.data = {byteOf(c, 0), static_cast<uint8_t>(a & 0x1F),
                      static_cast<uint8_t>((a >> 5) & 0xFF)};
    } else if (equalsNoCase(b.protocol, "Kaseikyo")) {
        // The address packs the 16-bit vendor (bits 8..23), the two genre nibbles (4..7 and
        // 0..3) and the 2-bit id (24..25); the command has 10 bits. On air: vendor, its parity
        // nibble with genre 1, genre 2 with the command's low nibble, the command's high six
        // bits with the id, then the parity of the three bytes before.
        tooWide("address", a, 0x03FFFFFF);
        tooWide("command", c, 0x3FF);
        const uint8_t v0 = byteOf(a, 1);
        const uint8_t v1 = byteOf(a, 2);
        const auto vendorParity = static_cast<uint8_t>(v0 ^ v1);
        const auto d2 = static_cast<uint8_t>(((vendorParity ^ (vendorParity >> 4)) & 0x0F) |
                                             ((a >> 4) & 0x0F) << 4);
        const auto d3 = static_cast<uint8_t>((a & 0x0F) | (c & 0x0F) << 4);
        const auto d4 = static_cast<uint8_t>(((c >> 4) & 0x3F) | ((a >> 24) & 0x03) << 6);
        press.protocol = "KASEIKYO";
        press.data = {v0, v1, d2, d3, d4, static_cast<uint8_t>(d2 ^ d3 ^ d4)};
    } else if (equalsNoCase(b.protocol, "RC5") || equalsNoCase(b.protocol, "RC5X")) {
        // RC5X is RC5 with command bit 6 set (sent as the inverted second start bit).
        tooWide("address", a, 0x1F);
        tooWide("command", c, 0x7F);
        press.protocol = "RC5";
        press.data = {byteOf(a, 0), byteOf(c, 0)};
    } else if (equalsNoCase(b.protocol, "RC6")) {
        tooWide("address", a, 0xFF);
        tooWide("command", c, 0xFF);
        press.protocol = "RC6";
        press.data = {byteOf(a, 0), byteOf(c, 0)};
    } else {
        return "protocol " + b.protocol + " is not supported";
    }
    return why;
}

} // namespace

ParsedCodes parseFlipper(std::string_view text)
{
    ParsedCodes out;
    const std::vector<std::string_view> lines = splitLines(text);
    bool sawType = false;
    std::optional<Button> current;

    const auto fail = [&](int line, const std::string &why) {
        ParsedCodes bad;
        bad.errorLine = line;
        bad.error = line > 0 ? atLine(line, why) : why;
        return bad;
    };
    // Returns an error text when the button is incomplete.
    const auto finish = [&](Button &b) -> std::string {
        CodeSignal s;
        s.name = b.name;
        s.line = b.line;
        if (b.type.empty())
            return "button \"" + b.name + "\" has no type";
        if (equalsNoCase(b.type, "raw")) {
            if (!b.frequency)
                return "raw button \"" + b.name + "\" has no frequency";
            if (!b.hasData)
                return "raw button \"" + b.name + "\" has no data";
            s.carrierHz = static_cast<int32_t>(std::min<uint64_t>(*b.frequency, INT32_MAX));
            s.once = std::move(b.data);
        } else if (equalsNoCase(b.type, "parsed")) {
            if (b.protocol.empty() || !b.address || !b.command)
                return "parsed button \"" + b.name + "\" needs protocol, address and command";
            irgen::PressSpec press;
            s.unsupported = parsedPress(b, press);
            if (s.unsupported.empty())
                s.press = press;
        } else {
            return "type \"" + b.type + "\" is neither raw nor parsed";
        }
        out.buttons.push_back(std::move(s));
        return {};
    };

    for (size_t li = 0; li < lines.size(); ++li) {
        const int lineNo = static_cast<int>(li + 1);
        const std::string_view line = trimmed(lines[li]);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return fail(lineNo, "expected \"key: value\"");
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!sawType) {
            if (key != "Filetype" || (value != kFileType && value != kLibraryType))
                return fail(lineNo, "the file does not begin with \"Filetype: " +
                                        std::string(kFileType) + "\"");
            sawType = true;
            continue;
        }
        if (key == "name") {
            if (current) {
                if (const std::string why = finish(*current); !why.empty())
                    return fail(current->line, why);
            }
            current = Button{};
            current->line = lineNo;
            current->name = std::string(value);
            continue;
        }
        if (key == "Version" || key == "Filetype")
            continue;
        if (!current)
            return fail(lineNo, "\"" + std::string(key) + "\" before the first name");
        Button &b = *current;
        if (key == "type") {
            b.type = std::string(value);
        } else if (key == "protocol") {
            b.protocol = std::string(value);
        } else if (key == "address" || key == "command") {
            uint32_t v = 0;
            if (!parseBytes(value, v))
                return fail(lineNo, std::string(key) + " must be four hex bytes (\"04 00 00 00\")");
            (key == "address" ? b.address : b.command) = v;
        } else if (key == "frequency") {
            uint64_t f = 0;
            if (!parseUnsigned(value, f) || f == 0)
                return fail(lineNo, "frequency must be a positive whole number of Hz");
            b.frequency = f;
        } else if (key == "data") {
            // Long signals may continue on further data lines.
            for (std::string_view w : words(value)) {
                uint64_t d = 0;
                if (!parseUnsigned(w, d) || d > 10000000)
                    return fail(lineNo, "\"" + std::string(w) + "\" is not a duration in µs");
                if (b.data.size() % 2 == 0 && d == 0)
                    return fail(lineNo, "a mark of 0 µs");
                b.data.push_back(static_cast<double>(d));
            }
            b.hasData = true;
        }
        // duty_cycle and keys of later versions carry nothing the board can use.
    }
    if (!sawType)
        return fail(0, "empty file: no \"Filetype: " + std::string(kFileType) + "\" line");
    if (current) {
        if (const std::string why = finish(*current); !why.empty())
            return fail(current->line, why);
    }
    out.ok = true;
    return out;
}

std::string flipperRawFile(const std::vector<ExportRow> &rows)
{
    std::string text = "Filetype: IR signals file\nVersion: 1\n";
    for (const ExportRow &r : rows) {
        // Names are printable ASCII only.
        std::string name = r.comments;
        const bool printable = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return c >= 0x20 && c < 0x7F;
        });
        if (!printable) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "Row_%03d", r.row);
            name = buf;
        }
        text += "#\nname: " + name +
                "\ntype: raw\nfrequency: " + std::to_string(r.signal.carrierHz) +
                "\nduty_cycle: 0.330000\ndata:";
        for (int32_t d : r.press)
            text += " " + std::to_string(d);
        text += "\n";
    }
    return text;
}

} // namespace qmx::codes
