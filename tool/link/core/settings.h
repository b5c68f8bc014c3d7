#pragma once

#include "ini_file.h"

#include <cstdint>
#include <string>

namespace qmx {

/// Serial line settings (section "COMPORT"). Text values stay exactly as read.
struct RS232CSettings
{
    std::string PortName = "COM1";
    int32_t BaudRate = 115200;
    int32_t ByteSize = 8;
    int32_t StopBits = 1;
    std::string Parity = "NONE";
    std::string SendHead = "無し";
    std::string SendDlmt = "CRLF";
    std::string RecvDlmt = "CRLF";
    int32_t RecvTout = 100; ///< ms of silence after which a partial line is handed on

    bool operator==(const RS232CSettings &) const = default;
};

/// TCP settings (section "TCP/IP").
struct TcpSettings
{
    std::string Host = "192.168.0.100";
    int32_t Port = 60000;
    std::string SendHead = "NONE";
    std::string SendDlmt = "CRLF";

    bool operator==(const TcpSettings &) const = default;
};

/// The seventeen values of the settings file, UTF-8 in memory.
struct Settings
{
    RS232CSettings com;
    std::string HexFilePath;   ///< "FILE" / "HexFile_"
    std::string TableFilePath; ///< "FILE" / "CsvFile_"
    int32_t HiJudgeRate = 20;  ///< percent
    int32_t WiJudgeRate = 15;  ///< percent
    TcpSettings tcp;

    bool operator==(const Settings &) const = default;
};

/// Reads the settings file, code page 932 or UTF-8 after a byte-order mark. A missing key or
/// unreadable integer gives the default; so does a file that is missing or cannot be read,
/// and one that is refused unread (a pipe, device or folder, or a file of more than
/// `kMaxReadBytes`).
Settings LoadSettings(const std::string &iniPath);

/// Writes every key into the file, keeping lines it does not know and replacing existing keys
/// in place. The file is code page 932, as it always was, unless some value or kept line
/// cannot be held there exactly: then the whole file is UTF-8 after a byte-order mark, so that
/// a path reads back as the same path. Returns false (with a reason in `error`) when the file
/// cannot be written, or when the existing file cannot be read (its lines would be lost) or is
/// refused unread; the file then keeps what it held before.
bool SaveSettings(const Settings &settings, const std::string &iniPath,
                  std::string *error = nullptr);

} // namespace qmx
