#include "wave_data_file.h"

#include "file_io.h"

#include <cstdio>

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
    // Through a temporary file and a rename: a full disk or a cut-off write never leaves an
    // earlier file half overwritten.
    r.ok = replaceFileContents(path, waveDataText(capture), &r.error);
    return r;
}

} // namespace qmx
