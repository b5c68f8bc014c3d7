#include "board.h"
#include "hex_digit.h"

#include "hex_record.h"

#include <charconv>
#include <cstdio>

namespace qmx::sim {

namespace {

Action send(std::string line)
{
    line += "\r\n";
    return Action{Action::Kind::Send, std::move(line), 0};
}

Action print(std::string line)
{
    return Action{Action::Kind::Print, std::move(line), 0};
}

Action pause(int ms)
{
    return Action{Action::Kind::Pause, {}, ms};
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

/// A whole field of decimal digits within [low, high]; no sign, no blanks.
bool parseNumber(std::string_view text, int low, int high, int *value)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    *value = v;
    return true;
}

/// Text fit to repeat in an answer: printable ASCII only, at most `limit` characters.
std::string quoted(std::string_view text, size_t limit = 40)
{
    std::string out;
    for (const char c : text.substr(0, limit)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u >= 0x20 && u < 0x7F ? c : '?');
    }
    if (text.size() > limit)
        out += "...";
    return out;
}

std::string format(const char *pattern, int a)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

std::string carrierText(int carrier)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%dkHz", carrier / 10, carrier % 10);
    return text;
}

/// The lines that load `entry`, as the tool sends them: pairs up to and including the first
/// all-zero pair (the end mark), or all 16.
std::vector<std::string> loadLines(const LearnEntry &entry)
{
    std::vector<std::string> lines;
    lines.push_back(format("Twc:%03d", entry.carrier));
    lines.push_back(format("Twb:%03d", entry.dataCount));
    lines.push_back(format("Twr:%03d", entry.repeat));
    for (int k = 0; k < LearnEntry::kPairs; ++k) {
        const auto i = static_cast<size_t>(k);
        char text[48];
        std::snprintf(text, sizeof text, "Twp:%01X:%05d,%06d", static_cast<unsigned>(k),
                      entry.hiWidth[i], entry.wiWidth[i]);
        lines.emplace_back(text);
        if (entry.hiWidth[i] == 0 && entry.wiWidth[i] == 0)
            break;
    }
    lines.push_back("Twd:" + symbolDigits(entry));
    return lines;
}

} // namespace

Board::Board(BoardOptions options) : m_options(options) {}

Actions Board::command(std::string_view text)
{
    // Blanks after a command are a typing slip, not part of it.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return {};
    return m_role == Role::Loader ? loaderCommand(text) : applicationCommand(text);
}

Actions Board::applicationCommand(std::string_view text)
{
    const std::string modeLine = m_mode == Mode::Analyze ? "Mode:Analyze" : "Mode:Trans";
    if (text == "Ver" || text == "Version")
        return {send(std::string(kVersion)), send(modeLine)};
    if (text == "Mode?")
        return {send(modeLine)};
    if (text == "A") {
        m_mode = Mode::Analyze;
        return {send("Analyze Mode")};
    }
    if (text == "T") {
        m_mode = Mode::Trans;
        return {send("Trans Mode")};
    }
    if (text == "KZN:on") {
        m_kzn = true;
        return {send("KZN:on"), print("flash: table writing enabled")};
    }
    if (text == "KZN:off") {
        const bool wasOn = m_kzn;
        m_kzn = false;
        Actions actions{send("KZN:off")};
        if (wasOn) {
            actions.push_back(print("flash: table writing closed"));
            actions.push_back(Action{Action::Kind::FlashChanged, {}, 0});
        }
        return actions;
    }
    if (startsWith(text, "Fe:"))
        return eraseCommand(text);
    if (startsWith(text, "Tws:"))
        return storeCommand(text);
    if (startsWith(text, "Twl:"))
        return readBackCommand(text);
    if (startsWith(text, "Twf:") || startsWith(text, "Twc:") || startsWith(text, "Twb:") ||
        startsWith(text, "Twr:") || startsWith(text, "Twp:") || startsWith(text, "Twd:"))
        return loadCommand(text);
    if (startsWith(text, "Tp:")) {
        const std::string_view bits = text.substr(3);
        if (bits.size() != 4 || bits.find_first_not_of("01") != std::string_view::npos)
            return {send("Tp: error: expected four digits 0 or 1")};
        for (size_t i = 0; i < 4; ++i)
            m_outputs[i] = bits[i] == '1';
        return {send(std::string(text)), print("outputs: " + outputsText())};
    }
    if (startsWith(text, "Tf:"))
        return fireCommand(text);
    if (startsWith(text, "Tm:"))
        return formatFireCommand(text);
    if (startsWith(text, "EtherDownload:"))
        return etherDownloadCommand(text);
    if (text == "Reset") {
        const bool toLoader = m_loaderArmed;
        m_loaderArmed = false;
        m_mode = Mode::Trans;
        m_kzn = false;
        if (toLoader) {
            m_role = Role::Loader;
            m_erasedSector = 0;
            m_receiving = false;
        }
        return {send(toLoader ? "Reset: starting the loader" : "Reset: restarting"),
                Action{Action::Kind::Close, {}, 0},
                print(toLoader ? "reset: the loader runs" : "reset: the application runs")};
    }
    return {send("Command error: " + quoted(text))};
}

Actions Board::loadCommand(std::string_view text)
{
    const std::string key(text.substr(0, 4));
    const std::string_view value = text.substr(4);
    const auto fail = [&](const std::string &why) { return Actions{send(key + " error: " + why)}; };
    int n = 0;
    if (key == "Twf:") {
        if (!parseNumber(value, 0, 999, &n))
            return fail("not a number 0..999");
        // Twf begins a new code: nothing of the previous one may leak into it.
        m_loaded = LearnEntry{};
        m_loaded.twf = n;
        m_codeLoaded = false;
        m_symbolDigits = 0;
    } else if (key == "Twc:") {
        if (!parseNumber(value, 1, 9999, &n))
            return fail("carrier not a number 1..9999 (0.1 kHz)");
        m_loaded.carrier = n;
        m_codeLoaded = true;
    } else if (key == "Twb:") {
        if (!parseNumber(value, 0, LearnEntry::kMaxSymbols, &n))
            return fail("length not a number 0..1000");
        m_loaded.dataCount = n;
    } else if (key == "Twr:") {
        if (!parseNumber(value, 0, LearnEntry::kMaxSymbols, &n))
            return fail("repeat not a number 0..1000");
        m_loaded.repeat = n;
    } else if (key == "Twp:") {
        // K:HHHHH,WWWWWW (a blank instead of the comma is the table file's form, also taken)
        const int k = value.empty() ? -1 : hexDigitValue(value[0]);
        const size_t separator = value.find_first_of(", ", 2);
        int hi = 0;
        int wi = 0;
        if (k < 0 || value.size() < 2 || value[1] != ':' || separator == std::string_view::npos ||
            !parseNumber(value.substr(2, separator - 2), 0, 9999999, &hi) ||
            !parseNumber(value.substr(separator + 1), 0, 9999999, &wi))
            return fail("expected K:HHHHH,WWWWWW");
        m_loaded.hiWidth[static_cast<size_t>(k)] = hi;
        m_loaded.wiWidth[static_cast<size_t>(k)] = wi;
    } else { // Twd:
        if (value.size() > LearnEntry::kMaxSymbols + 1)
            return fail("more than 1000 symbols");
        for (size_t i = 0; i < value.size(); ++i) {
            const int digit = hexDigitValue(value[i]);
            if (digit < 0)
                return fail("symbol not a hex digit");
            if (i < LearnEntry::kMaxSymbols)
                m_loaded.symbols[i] = static_cast<uint8_t>(digit);
        }
        m_symbolDigits = static_cast<int>(value.size());
    }
    return {send(std::string(text))};
}

Actions Board::storeCommand(std::string_view text)
{
    int row = 0;
    if (!parseNumber(text.substr(4), 1, LearnTable::kRows, &row))
        return {send("Tws: error: table number not 1..250")};
    const std::string head = format("Tws:%03d", row);
    if (!m_kzn)
        return {send(head + " error: table writing not enabled (KZN:on)")};
    if (!m_codeLoaded)
        return {send(head + " error: no code loaded")};
    if (m_symbolDigits < m_loaded.dataCount)
        return {send(head + " error: fewer symbols than Twb")};
    if (m_rowWritten[static_cast<size_t>(row - 1)])
        return {send(head + " error: row not erased (Fe:7)")};
    LearnRow &stored = m_flash.row(row);
    stored = LearnRow{};
    stored.carry = carrierText(m_loaded.carrier);
    stored.entry = m_loaded;
    stored.entry.twf = 0;
    // The padding digit of an odd count is framing, not part of the code.
    for (size_t i = static_cast<size_t>(m_loaded.dataCount); i < stored.entry.symbols.size(); ++i)
        stored.entry.symbols[i] = 0;
    m_rowWritten[static_cast<size_t>(row - 1)] = true;
    return {send(head + " Stored"), print("flash: " + head + " stored")};
}

Actions Board::readBackCommand(std::string_view text)
{
    int row = 0;
    if (!parseNumber(text.substr(4), 1, LearnTable::kRows, &row))
        return {send("Twl: error: table number not 1..250")};
    const std::string head = format("Twl:%02d", row);
    const LearnRow &stored = m_flash.row(row);
    if (stored.isBlank())
        return {send(head + " Empty")};
    Actions actions{send(head)};
    for (auto &line : loadLines(stored.entry))
        actions.push_back(send(line));
    return actions;
}

Actions Board::fireCommand(std::string_view text)
{
    int frames = 0;
    if (!parseNumber(text.substr(3), 0, 999, &frames))
        return {send("Tf: error: frames not a number 0..999")};
    if (!m_codeLoaded)
        return {send("Tf: error: no code loaded")};
    std::string code;
    for (const auto &line : loadLines(m_loaded))
        code += (code.empty() ? "" : ",") + line;
    return {send(std::string(text)), print("fire: outputs=" + outputsText() +
                                           " frames=" + std::to_string(frames) + " code=" + code)};
}

Actions Board::formatFireCommand(std::string_view text)
{
    // Tm:NAME,d:DATA,f:FRAMES (NAME may carry filling blanks)
    const std::string_view body = text.substr(3);
    const size_t dataAt = body.find(",d:");
    const size_t framesAt = body.find(",f:");
    if (dataAt == std::string_view::npos || framesAt == std::string_view::npos || framesAt < dataAt)
        return {send("Tm: error: expected Tm:FORMAT,d:DATA,f:FRAMES")};
    std::string_view name = body.substr(0, dataAt);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    const std::string_view data = body.substr(dataAt + 3, framesAt - dataAt - 3);
    const std::string_view frames = body.substr(framesAt + 3);
    if (name.empty())
        return {send("Tm: error: no format name")};
    const std::string what = "m:" + quoted(name) + ",d:" + quoted(data) + ",f:" + quoted(frames);
    return {send(what + ","), print("fire: outputs=" + outputsText() + " format=" + quoted(name) +
                                    " data=" + quoted(data) + " frames=" + quoted(frames))};
}

Actions Board::eraseCommand(std::string_view text)
{
    int sector = 0;
    if (!parseNumber(text.substr(3), 0, 99, &sector))
        return {send("Fe: error: sector not a number")};
    if (!m_kzn)
        return {send("Fe: error: table writing not enabled (KZN:on)")};
    if (sector != kFlashTableSector)
        return {send(format("Fe: error: sector %d holds the firmware", sector))};
    m_flash.ClearLearnTable();
    m_rowWritten.fill(false);
    return {print("flash: erasing sector 7"), pause(m_options.eraseMs),
            send("FLASH Sector:7 ... Erased")};
}

Actions Board::etherDownloadCommand(std::string_view text)
{
    // EtherDownload:A.B.C.D/PORT: the address the loader will use
    const std::string_view value = text.substr(14);
    const size_t slash = value.rfind('/');
    bool ok = slash != std::string_view::npos;
    int port = 0;
    if (ok)
        ok = parseNumber(value.substr(slash + 1), 1, 65535, &port);
    if (ok) {
        std::string_view host = value.substr(0, slash);
        for (int part = 0; part < 4 && ok; ++part) {
            const size_t dot = part < 3 ? host.find('.') : host.size();
            int octet = 0;
            ok = dot != std::string_view::npos && dot <= 3 &&
                 parseNumber(host.substr(0, dot), 0, 255, &octet);
            if (ok)
                host = part < 3 ? host.substr(dot + 1) : std::string_view{};
        }
    }
    if (!ok)
        return {send("EtherDownload error: expected EtherDownload:A.B.C.D/PORT")};
    m_loaderArmed = true;
    return {send("IP Config Saved"), print("download: loader armed for " + quoted(value))};
}

Actions Board::loaderCommand(std::string_view text)
{
    if (text == "Ver" || text == "Version") {
        // Boards colour their loader banner; the tool strips ESC and six characters.
        return {send("\x1b[1;32mQ-MX5-Ether Loader Ver 1.00\x1b[0;39m")};
    }
    if (text == "Reset") {
        m_role = Role::Application;
        m_receiving = false;
        return {send("Reset: starting the application"), Action{Action::Kind::Close, {}, 0},
                print("reset: the application runs")};
    }
    if (text == "Download Ready ?") {
        if (m_erasedSector == 0)
            return {send("Download error: flash not erased")};
        m_receiving = true;
        m_imageFailed = false;
        m_recordsTaken = 0;
        return {send("Please send [.hex] file")};
    }
    if (text.front() == ':')
        return hexRecord(text);
    constexpr std::string_view kEraseTail = ":Last Sector to Erase";
    const size_t tail = text.find(kEraseTail);
    if (tail != std::string_view::npos && tail + kEraseTail.size() == text.size())
        return eraseSectorsCommand(text.substr(0, tail));
    return {send("Bad command")};
}

Actions Board::eraseSectorsCommand(std::string_view number)
{
    int last = 0;
    if (!parseNumber(number, 0, 99, &last) || last < 2 || last > 7)
        return {send("Erase error: last sector must be 2..7")};
    m_receiving = false;
    m_erasedSector = last;
    if (m_options.anyAddress)
        m_image.erase(1, 0);
    else
        m_image.erase(FirmwareImage::kApplicationStart, FirmwareImage::sectorEnd(last));
    Actions actions{print(format("loader: erasing sectors 2..%d", last))};
    for (int sector = 2; sector <= last; ++sector) {
        actions.push_back(pause(m_options.eraseMs));
        actions.push_back(send(format("FLASH Sector:%d ... Erased", sector)));
    }
    return actions;
}

Actions Board::hexRecord(std::string_view text)
{
    if (!m_receiving)
        return {send("Record error: not ready (Download Ready ?)")};
    if (m_imageFailed)
        return {send("Record error: download aborted")};
    const firmware::HexRecord record = firmware::parseHexRecord(text);
    std::string why = record.error;
    if (++m_recordsTaken == m_options.damagedRecord)
        why = "checksum mismatch";
    else if (record.ok && m_image.take(record, &why)) {
        if (!m_image.complete())
            return {send(".")};
        m_receiving = false;
        char text2[96];
        std::snprintf(text2, sizeof text2, "loader: image complete, %zu bytes at 0x%08X",
                      m_image.bytes().size(), static_cast<unsigned>(m_image.baseAddress()));
        return {send("."), print(text2), Action{Action::Kind::FirmwareReady, {}, 0}};
    }
    m_imageFailed = true;
    return {send("Record error: " + quoted(why, 100)), print("loader: bad record " + quoted(text))};
}

Actions Board::press(const std::vector<std::string> &reportLines)
{
    if (m_role == Role::Loader)
        return {print("press ignored: the loader is running")};
    if (m_mode != Mode::Analyze)
        return {print("press ignored: not in analyse mode")};
    Actions actions;
    actions.reserve(reportLines.size() + 2);
    for (const auto &line : reportLines)
        actions.push_back(send(line));
    actions.push_back(print("press: " + std::to_string(reportLines.size()) + " lines sent"));
    if (m_options.transAfterLearn) {
        m_mode = Mode::Trans;
        actions.push_back(send("Trans Mode"));
    }
    return actions;
}

std::string Board::outputsText() const
{
    std::string text;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        if (m_outputs[i])
            text += (text.empty() ? "IR" : ",IR") + std::to_string(i + 1);
    }
    return text.empty() ? "none" : text;
}

} // namespace qmx::sim
