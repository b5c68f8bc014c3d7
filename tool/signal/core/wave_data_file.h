#pragma once

#include "wave_capture.h"

#include <string>

namespace qmx {

/// The wave data file (".Wdt") as text: a header, "[%03d],%6d,%6d" per pulse 0..lastIndex and an
/// empty last line, every line ending in CR LF.
std::string waveDataText(const WaveCapture &capture);

struct WriteResult
{
    bool ok = false;
    std::string error; ///< why the file could not be written (when !ok)
};

/// Writes the wave data file to `path` (a file name as the system takes it), replacing an
/// existing file only once the new one is complete: on failure the old file is left as it was.
WriteResult WriteWaveDataFile(const std::string &path, const WaveCapture &capture);

} // namespace qmx
