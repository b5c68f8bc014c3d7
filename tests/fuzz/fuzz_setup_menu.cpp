// The install menu's settings file on any bytes: reading never fails, what the window makes of
// the settings is computed, a save keeps every line it does not own, and what was saved reads
// back as it was. The same bytes also go through the comment file reading and the script check
// of the programs the menu starts.

#include "ini_lines.h"

#include "menu_config.h"
#include "menu_rules.h"

#include <initializer_list>

namespace {

using qmx::setupmenu::MenuConfig;

const std::initializer_list<std::string_view> kKeys = {
    "IMG_LOGO",   "APP_NAME",   "APP_FILE", "APP_IMG_", "APP_CMT_", "USB_PATH",
    "USB_FILE32", "USB_FILE64", "USB_CMT_", "DOC_PATH", "DOC_CMT_", "DOC_BTN_"};

MenuConfig asStored(MenuConfig c)
{
    using qmx::fuzz::storedValue;
    for (std::string *text :
         {&c.IMG_LOGO, &c.APP_NAME, &c.APP_FILE, &c.APP_IMG_, &c.APP_CMT_, &c.USB_PATH,
          &c.USB_FILE32, &c.USB_FILE64, &c.USB_CMT_, &c.DOC_PATH, &c.DOC_CMT_, &c.DOC_BTN_})
        *text = storedValue(*text);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace menu = qmx::setupmenu;
    static const qmx::fuzz::ScratchFile file("menu.ini");
    const std::string_view before = qmx::fuzz::asText(data, size);
    qmx::fuzz::writeFile(file.path(), before);

    MenuConfig config = menu::ReadMenuConfig(file.path());
    const menu::MenuView view = menu::menuViewFor(config, "/media/cdrom");
    FUZZ_CHECK(view.docShown == !config.DOC_PATH.empty());
    const menu::UsbView usb = menu::usbViewFor(config, "/media/cdrom");
    FUZZ_CHECK(usb.buttonHeight ==
               (usb.bitChoice ? menu::kUsbButtonHeightWithChoice : menu::kUsbButtonHeightAlone));
    for (bool use64 : {false, true}) {
        const std::string installer = menu::usbInstaller(config, use64, "/media/cdrom");
        FUZZ_CHECK(installer.find('\\') == std::string::npos);
        // A relative path is taken from the settings file's folder, wherever the menu runs.
        FUZZ_CHECK(installer.empty() || installer.starts_with('/'));
    }
    FUZZ_CHECK(menu::appInstaller(config, "/media/cdrom").starts_with('/'));

    const std::string comment = menu::commentText(before);
    FUZZ_CHECK(comment.find('\r') == std::string::npos);
    const auto launches =
        menu::launchesFor(config.APP_FILE, {"--lang", "ja"}, size % 2 == 0, before);
    for (const menu::Launch &launch : launches) {
        if (launch.program == "/bin/sh") {
            // The script's path, never taken for an option of the shell.
            FUZZ_CHECK(!launch.arguments.empty() && !launch.arguments[0].starts_with('-'));
            FUZZ_CHECK(launch.arguments[0].ends_with(config.APP_FILE));
        } else {
            FUZZ_CHECK(launch.program == config.APP_FILE);
        }
    }

    // Configuration mode: a driver picked from the settings' own folder, and the name typed.
    const std::string picked = config.USB_PATH + config.USB_FILE32;
    const std::string status =
        menu::pickUsbInstaller(config, picked, size % 3 == 0, "/media/cdrom");
    FUZZ_CHECK(status == picked);
    menu::nameApplication(config, config.APP_CMT_);

    // What the menu writes is saved whether or not the medium takes it; this file takes it.
    FUZZ_CHECK(menu::WriteMenuConfig(config, file.path()));
    const std::string after = qmx::fuzz::readFile(file.path());
    FUZZ_CHECK(qmx::fuzz::keepsOtherLines(before, after, kKeys));
    FUZZ_CHECK(menu::ReadMenuConfig(file.path()) == asStored(config));
    return 0;
}
