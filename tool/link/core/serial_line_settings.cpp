#include "serial_line_settings.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace qmx {

namespace {

constexpr int kComPorts = 8;

// 1..8 for "COM1".."COM8" in any case, 0 for any other name.
int comPortNumber(std::string_view name)
{
    if (name.size() != 4)
        return 0;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    const int number = name[3] - '0';
    return number >= 1 && number <= kComPorts ? number : 0;
}

// "ttyUSB2" before "ttyUSB10": names compare by their stem, then by the number they end in.
bool deviceBefore(const std::string &a, const std::string &b)
{
    auto split = [](const std::string &name) {
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
            --digits;
        // Long digit runs compare as text of equal length: no overflow, same order.
        std::string number = name.substr(digits);
        return std::make_tuple(name.substr(0, digits), number.size(), number);
    };
    return split(a) < split(b);
}

} // namespace

SerialLineSettings serialLineSettings(const RS232CSettings &settings)
{
    SerialLineSettings line;
    const bool listed = std::find(std::begin(kSerialSpeeds), std::end(kSerialSpeeds),
                                  settings.BaudRate) != std::end(kSerialSpeeds);
    line.baudRate = listed ? settings.BaudRate : kFallbackBaudRate;
    line.dataBits = settings.ByteSize == 8 ? 8 : 7;
    line.stopBits = settings.StopBits == 1 ? 1 : 2;
    if (settings.Parity == "ODD")
        line.parity = SerialLineSettings::Parity::Odd;
    else if (settings.Parity == "EVEN")
        line.parity = SerialLineSettings::Parity::Even;
    else
        line.parity = SerialLineSettings::Parity::None;
    return line;
}

std::string serialDevicePath(std::string_view portName)
{
    if (portName.starts_with('/'))
        return std::string(portName);
    if (const int number = comPortNumber(portName))
        return "/dev/ttyS" + std::to_string(number - 1);
    return "/dev/" + std::string(portName);
}

std::vector<std::string> serialPortChoices(const std::vector<std::string> &systemDevices)
{
    std::vector<std::string> choices;
    for (int i = 1; i <= kComPorts; ++i)
        choices.push_back("COM" + std::to_string(i));
    std::vector<std::string> devices;
    for (const std::string &device : systemDevices) {
        const bool builtIn = device.size() == 5 && device.starts_with("ttyS") && device[4] >= '0' &&
                             device[4] < '0' + kComPorts;
        if (!device.empty() && !builtIn)
            devices.push_back(device);
    }
    std::sort(devices.begin(), devices.end(), deviceBefore);
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    choices.insert(choices.end(), devices.begin(), devices.end());
    return choices;
}

} // namespace qmx
