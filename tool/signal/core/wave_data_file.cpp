#include "wave_data_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qmx {

std::string waveDataText(const WaveCapture &capture)
{
    std::string text = "[No.],   [H],   [W] (uS)\r\n";
    char buf[64];
    for (int32_t i = 0; i <= capture.lastIndex && i < WaveCapture::kPulses; ++i) {
        const PulsePair &p = capture.pulses[static_cast<size_t>(i)];
        std::snprintf(buf, sizeof buf, "[%03d],%6d,%6d\r\n", i, p.hi, p.wi);
        text += buf;
    }
    text += "\r\n";
    return text;
}

WriteResult WriteWaveDataFile(const std::string &path, const WaveCapture &capture)
{
    WriteResult r;
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        r.error = "Cannot open " + path + ": " + std::strerror(errno);
        return r;
    }
    const std::string text = waveDataText(capture);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        r.error = "Cannot write " + path;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace qmx
