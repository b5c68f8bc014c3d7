#include "settings.h"

#include "file_io.h"
#include "ini_file.h"

#include <algorithm>
#include <charconv>

namespace qmx {
namespace {

constexpr std::string_view kComPort = "COMPORT";
constexpr std::string_view kFile = "FILE";
constexpr std::string_view kJudge = "JUDGE";
constexpr std::string_view kTcpIp = "TCP/IP";

void readValue(const IniFile &ini, std::string_view section, std::string_view key,
               std::string &value)
{
    if (const auto v = ini.value(section, key))
        value = *v;
}

void readValue(const IniFile &ini, std::string_view section, std::string_view key, int32_t &value)
{
    const auto v = ini.value(section, key);
    if (!v)
        return;
    std::string_view digits = *v;
    // from_chars takes no "+"; a leading "+" is still a decimal integer.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    int32_t parsed = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (ec == std::errc() && end == digits.data() + digits.size())
        value = parsed;
}

// A line break inside a value would start a new line of the file (and could forge other keys).
std::string fileValue(const std::string &text)
{
    std::string out = text;
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

void writeValue(IniFile &ini, std::string_view section, std::string_view key,
                const std::string &value)
{
    ini.setValue(section, key, fileValue(value));
}

void writeValue(IniFile &ini, std::string_view section, std::string_view key, int32_t value)
{
    ini.setValue(section, key, std::to_string(value));
}

// The seventeen keys in file order (section by section), each with the value it holds. Loading
// and saving walk this one list, so the two can never disagree on a key.
template <typename S, typename Visit> void forEachSetting(S &s, Visit &&visit)
{
    visit(kComPort, "PortName", s.com.PortName);
    visit(kComPort, "BaudRate", s.com.BaudRate);
    visit(kComPort, "ByteSize", s.com.ByteSize);
    visit(kComPort, "StopBits", s.com.StopBits);
    visit(kComPort, "Parity__", s.com.Parity);
    visit(kComPort, "SendHead", s.com.SendHead);
    visit(kComPort, "SendDlmt", s.com.SendDlmt);
    visit(kComPort, "RecvDlmt", s.com.RecvDlmt);
    visit(kComPort, "RecvTout", s.com.RecvTout);
    visit(kFile, "HexFile_", s.HexFilePath);
    visit(kFile, "CsvFile_", s.TableFilePath);
    visit(kJudge, "HiJudge_", s.HiJudgeRate);
    visit(kJudge, "WiJudge_", s.WiJudgeRate);
    visit(kTcpIp, "Host____", s.tcp.Host);
    visit(kTcpIp, "Port____", s.tcp.Port);
    visit(kTcpIp, "SendHead", s.tcp.SendHead);
    visit(kTcpIp, "SendDlmt", s.tcp.SendDlmt);
}

} // namespace

Settings LoadSettings(const std::string &iniPath)
{
    Settings s;
    std::string bytes;
    if (!readFileBytes(iniPath, &bytes, nullptr))
        return s;
    const IniFile ini = IniFile::parse(bytes);

    forEachSetting(s, [&ini](std::string_view section, std::string_view key, auto &value) {
        readValue(ini, section, key, value);
    });
    return s;
}

bool SaveSettings(const Settings &s, const std::string &iniPath, std::string *error)
{
    std::string bytes;
    bool missing = false;
    // An unreadable existing file is not overwritten, as its unknown lines would be lost; nor
    // is a pipe, device or huge file, which cannot be the settings file anyway.
    if (!readFileBytes(iniPath, &bytes, error, &missing) && !missing)
        return false;
    IniFile ini = IniFile::parse(bytes);

    forEachSetting(s, [&ini](std::string_view section, std::string_view key, const auto &value) {
        writeValue(ini, section, key, value);
    });

    return replaceFileContents(iniPath, ini.bytes(), error);
}

} // namespace qmx
