#include "settings.h"

#include "cp932.h"
#include "file_io.h"
#include "ini_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace qmx {
namespace {

constexpr std::string_view kComPort = "COMPORT";
constexpr std::string_view kFile = "FILE";
constexpr std::string_view kJudge = "JUDGE";
constexpr std::string_view kTcpIp = "TCP/IP";

void readText(const IniFile &ini, std::string_view section, std::string_view key,
              std::string &value)
{
    if (const auto v = ini.value(section, key))
        value = cp932ToUtf8(*v);
}

void readInt(const IniFile &ini, std::string_view section, std::string_view key, int32_t &value)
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
    std::string out = utf8ToCp932(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

void writeText(IniFile &ini, std::string_view section, std::string_view key,
               const std::string &value)
{
    ini.setValue(section, key, fileValue(value));
}

void writeInt(IniFile &ini, std::string_view section, std::string_view key, int32_t value)
{
    ini.setValue(section, key, std::to_string(value));
}

} // namespace

std::string settingsPathFor(const std::string &programPath)
{
    std::filesystem::path path(programPath);
    path.replace_extension(".ini");
    return path.string();
}

Settings LoadSettings(const std::string &iniPath)
{
    Settings s;
    std::string bytes;
    if (!readFileBytes(iniPath, &bytes, nullptr))
        return s;
    const IniFile ini = IniFile::parse(bytes);

    readText(ini, kComPort, "PortName", s.com.PortName);
    readInt(ini, kComPort, "BaudRate", s.com.BaudRate);
    readInt(ini, kComPort, "ByteSize", s.com.ByteSize);
    readInt(ini, kComPort, "StopBits", s.com.StopBits);
    readText(ini, kComPort, "Parity__", s.com.Parity);
    readText(ini, kComPort, "SendHead", s.com.SendHead);
    readText(ini, kComPort, "SendDlmt", s.com.SendDlmt);
    readText(ini, kComPort, "RecvDlmt", s.com.RecvDlmt);
    readInt(ini, kComPort, "RecvTout", s.com.RecvTout);
    readText(ini, kFile, "HexFile_", s.HexFilePath);
    readText(ini, kFile, "CsvFile_", s.TableFilePath);
    readInt(ini, kJudge, "HiJudge_", s.HiJudgeRate);
    readInt(ini, kJudge, "WiJudge_", s.WiJudgeRate);
    readText(ini, kTcpIp, "Host____", s.tcp.Host);
    readInt(ini, kTcpIp, "Port____", s.tcp.Port);
    readText(ini, kTcpIp, "SendHead", s.tcp.SendHead);
    readText(ini, kTcpIp, "SendDlmt", s.tcp.SendDlmt);
    return s;
}

bool SaveSettings(const Settings &s, const std::string &iniPath, std::string *error)
{
    std::string bytes;
    bool missing = false;
    // An unreadable existing file is not overwritten: its unknown lines would be lost.
    if (!readFileBytes(iniPath, &bytes, error, &missing) && !missing)
        return false;
    IniFile ini = IniFile::parse(bytes);

    writeText(ini, kComPort, "PortName", s.com.PortName);
    writeInt(ini, kComPort, "BaudRate", s.com.BaudRate);
    writeInt(ini, kComPort, "ByteSize", s.com.ByteSize);
    writeInt(ini, kComPort, "StopBits", s.com.StopBits);
    writeText(ini, kComPort, "Parity__", s.com.Parity);
    writeText(ini, kComPort, "SendHead", s.com.SendHead);
    writeText(ini, kComPort, "SendDlmt", s.com.SendDlmt);
    writeText(ini, kComPort, "RecvDlmt", s.com.RecvDlmt);
    writeInt(ini, kComPort, "RecvTout", s.com.RecvTout);
    writeText(ini, kFile, "HexFile_", s.HexFilePath);
    writeText(ini, kFile, "CsvFile_", s.TableFilePath);
    writeInt(ini, kJudge, "HiJudge_", s.HiJudgeRate);
    writeInt(ini, kJudge, "WiJudge_", s.WiJudgeRate);
    writeText(ini, kTcpIp, "Host____", s.tcp.Host);
    writeInt(ini, kTcpIp, "Port____", s.tcp.Port);
    writeText(ini, kTcpIp, "SendHead", s.tcp.SendHead);
    writeText(ini, kTcpIp, "SendDlmt", s.tcp.SendDlmt);

    return replaceFileContents(iniPath, ini.bytes(), error);
}

} // namespace qmx
