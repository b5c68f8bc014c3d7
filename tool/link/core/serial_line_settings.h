#pragma once

#include "settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// The line speeds the port is opened at; any other setting opens it at `kFallbackBaudRate`.
/// 56000 is not in the dialog's list but is kept when the settings file holds it.
inline constexpr int32_t kSerialSpeeds[] = {1200,  2400,  4800,  9600,  19200,
                                            38400, 56000, 57600, 76800, 115200};
inline constexpr int32_t kFallbackBaudRate = 57600;

/// What the port is actually set to for the settings of section "COMPORT".
struct SerialLineSettings
{
    enum class Parity { None, Odd, Even };

    int32_t baudRate = kFallbackBaudRate; ///< bits per second
    int dataBits = 8;                     ///< 7 or 8
    int stopBits = 1;                     ///< 1 or 2
    Parity parity = Parity::None;

    bool operator==(const SerialLineSettings &) const = default;
};

/// Speed: `BaudRate` when it is one of `kSerialSpeeds`, else 57600. Data bits: 8 for
/// `ByteSize` 8, else 7. Stop bits: one for `StopBits` 1, else two. Parity: "ODD" and "EVEN"
/// exactly, anything else none. The settings themselves stay as they are.
SerialLineSettings serialLineSettings(const RS232CSettings &settings);

/// The device a port name stands for. Settings and the dialog keep the name the user typed:
/// a name beginning with "/" is a path used as it is; "COM1".."COM8" (any case) are the first
/// eight built-in ports, /dev/ttyS0../dev/ttyS7; any other name is a device under /dev
/// ("ttyUSB0" is /dev/ttyUSB0, "COM9" the missing /dev/COM9).
std::string serialDevicePath(std::string_view portName);

/// The dialog's port list: "COM1" to "COM8", then the bare names of the serial devices the
/// system has (sorted, without duplicates), leaving out ttyS0..ttyS7, which are COM1..COM8.
std::vector<std::string> serialPortChoices(const std::vector<std::string> &systemDevices);

} // namespace qmx
