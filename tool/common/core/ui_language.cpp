#include "ui_language.h"

#include <string_view>

namespace qmx {

namespace {

// The language part of a locale name: "en" of "en_GB.UTF-8@euro", lower case.
std::string languageOf(std::string_view locale)
{
    const size_t end = locale.find_first_of("_.@");
    std::string language(locale.substr(0, end));
    for (char &c : language)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return language;
}

bool isPlainC(std::string_view locale)
{
    const std::string language = languageOf(locale);
    return language.empty() || language == "c" || language == "posix";
}

} // namespace

UiLanguage chooseUiLanguage(const LanguageEnvironment &env)
{
    if (env.qmx5eLang == "ja")
        return UiLanguage::Japanese;
    if (env.qmx5eLang == "en")
        return UiLanguage::English;

    const std::string &messages = !env.lcAll.empty()        ? env.lcAll
                                  : !env.lcMessages.empty() ? env.lcMessages
                                                            : env.lang;
    // As with gettext, LANGUAGE counts only once a real locale is chosen: under C the program
    // keeps its own texts.
    if (isPlainC(messages))
        return UiLanguage::Japanese;

    std::string_view preferences = env.language;
    while (!preferences.empty()) {
        const size_t colon = preferences.find(':');
        const std::string language = languageOf(preferences.substr(0, colon));
        if (language == "ja")
            return UiLanguage::Japanese;
        if (language == "en")
            return UiLanguage::English;
        preferences =
            colon == std::string_view::npos ? std::string_view() : preferences.substr(colon + 1);
    }
    return languageOf(messages) == "ja" ? UiLanguage::Japanese : UiLanguage::English;
}

} // namespace qmx
