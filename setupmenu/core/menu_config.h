#pragma once

#include <string>

namespace qmx::setupmenu {

/// The install menu's twelve settings (section "FILE" of the settings file), UTF-8 in memory,
/// as the file holds them: an empty text counts as not set everywhere, and defaults (the
/// application installer) and relative paths are worked out where they are used
/// (menu_rules.h), so that a write stores nothing the maker did not pick. Fields carry the
/// names of their keys.
struct MenuConfig
{
    std::string IMG_LOGO;   ///< picture shown in the logo area
    std::string APP_NAME;   ///< caption of the application section
    std::string APP_FILE;   ///< the application installer
    std::string APP_IMG_;   ///< picture of the application (a bare file name when picked here)
    std::string APP_CMT_;   ///< description of the application row
    std::string USB_PATH;   ///< folder of the driver installers, ending in a separator
    std::string USB_FILE32; ///< file name within USB_PATH of the 32-bit installer
    std::string USB_FILE64; ///< file name within USB_PATH of the 64-bit installer
    std::string USB_CMT_;   ///< file name within USB_PATH of the text shown in the USB section
    std::string DOC_PATH;   ///< folder opened by the documents button
    std::string DOC_CMT_;   ///< description of the documents row
    std::string DOC_BTN_;   ///< caption of the documents button

    bool operator==(const MenuConfig &) const = default;
};

/// Reads the twelve keys; a missing file, an unreadable one or a missing key leaves it empty.
/// The file is UTF-8 when it is valid UTF-8 (with or without a byte-order mark), else code
/// page 932, the encoding of media made on Windows.
MenuConfig ReadMenuConfig(const std::string &iniPath);

/// Writes all twelve keys, the empty ones included, in their fixed order, keeping every other
/// line of an existing file; a key whose value stays keeps its bytes. The file keeps the
/// encoding it was read in, unless a value cannot be held in code page 932: then it becomes
/// UTF-8 after a byte-order mark. Returns false when the file cannot be written (a read-only
/// medium, a missing folder) or an existing one cannot be read; the file then stays as it was.
/// The menu ignores the outcome: a medium is often read-only and there is nothing the user
/// could do.
bool WriteMenuConfig(const MenuConfig &config, const std::string &iniPath);

} // namespace qmx::setupmenu
