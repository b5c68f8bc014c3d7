#pragma once

#include <string>

namespace qmx {

/// Marks a text the core hands to a window for the translation tools and leaves it as it is:
/// the core stays in Japanese, the window translates the text with
/// `QCoreApplication::translate(context, text)` when it shows it. The build's lupdate target
/// reads this macro as `QT_TRANSLATE_NOOP`.
#define QMX_TRANSLATE_NOOP(context, text) text

/// The language of the windows' texts. Japanese is the texts as written in the sources.
enum class UiLanguage { Japanese, English };

/// The locale variables that choose the language, as the environment holds them (empty when
/// unset).
struct LanguageEnvironment
{
    std::string qmx5eLang;  ///< QMX5E_LANG: "en" or "ja" forces; anything else is ignored
    std::string language;   ///< LANGUAGE: a colon-separated list of preferences
    std::string lcAll;      ///< LC_ALL
    std::string lcMessages; ///< LC_MESSAGES
    std::string lang;       ///< LANG
};

/// The windows' language: QMX5E_LANG when it names one; else the messages locale (the first set
/// of LC_ALL, LC_MESSAGES, LANG). No locale, C or POSIX keeps the Japanese texts, as does a
/// Japanese one; otherwise LANGUAGE's first Japanese or English entry decides, then the locale's
/// own language. Every language other than Japanese gets English, the one translation there is.
UiLanguage chooseUiLanguage(const LanguageEnvironment &env);

} // namespace qmx
