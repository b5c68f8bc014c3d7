#include "ui_language.h"

#include <gtest/gtest.h>

namespace qmx {
namespace {

struct LanguageCase
{
    const char *what;
    LanguageEnvironment env;
    UiLanguage expected;
};

constexpr UiLanguage ja = UiLanguage::Japanese;
constexpr UiLanguage en = UiLanguage::English;

// Fields: QMX5E_LANG, LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
const LanguageCase kCases[] = {
    {"nothing set", {"", "", "", "", ""}, ja},
    {"C", {"", "", "", "", "C"}, ja},
    {"C.UTF-8", {"", "", "", "", "C.UTF-8"}, ja},
    {"POSIX", {"", "", "", "", "POSIX"}, ja},
    {"Japanese", {"", "", "", "", "ja_JP.UTF-8"}, ja},
    {"Japanese, other spelling", {"", "", "", "", "ja_JP.eucJP"}, ja},
    {"English", {"", "", "", "", "en_US.UTF-8"}, en},
    {"British English", {"", "", "", "", "en_GB.utf8@euro"}, en},
    {"German reads the English", {"", "", "", "", "de_DE.UTF-8"}, en},
    {"forced English under Japanese", {"en", "", "", "", "ja_JP.UTF-8"}, en},
    {"forced English under C", {"en", "", "", "", "C"}, en},
    {"forced Japanese under English", {"ja", "en", "en_US.UTF-8", "", "en_US.UTF-8"}, ja},
    {"unknown force ignored", {"fr", "", "", "", "C"}, ja},
    {"LC_ALL over LANG", {"", "", "ja_JP.UTF-8", "", "en_US.UTF-8"}, ja},
    {"LC_ALL=C over English LANG", {"", "", "C", "", "en_US.UTF-8"}, ja},
    {"LC_MESSAGES over LANG", {"", "", "", "en_US.UTF-8", "ja_JP.UTF-8"}, en},
    {"LC_ALL over LC_MESSAGES", {"", "", "ja_JP.UTF-8", "en_US.UTF-8", ""}, ja},
    {"LANGUAGE ignored under C", {"", "en_US", "", "", "C.UTF-8"}, ja},
    {"LANGUAGE over the locale", {"", "en_GB:ja", "", "", "ja_JP.UTF-8"}, en},
    {"LANGUAGE Japanese first", {"", "ja:en", "", "", "en_US.UTF-8"}, ja},
    {"LANGUAGE skips what has no texts", {"", "de:fr:ja", "", "", "en_US.UTF-8"}, ja},
    {"LANGUAGE without a known one", {"", "de:fr", "", "", "ja_JP.UTF-8"}, ja},
    {"LANGUAGE with empty entries", {"", "::en:", "", "", "ja_JP.UTF-8"}, en},
};

TEST(UiLanguage, ChoosesFromForceThenLocaleVariables)
{
    for (const LanguageCase &c : kCases)
        EXPECT_EQ(chooseUiLanguage(c.env), c.expected) << c.what;
}

} // namespace
} // namespace qmx
