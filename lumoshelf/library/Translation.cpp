#include "library/Translation.h"

#include <libintl.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "lumo_locale.h"

namespace lumo {

namespace {

bool IsPlainLocale(const std::string& name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// The locale the environment names for messages, as setlocale would pick it.
std::string MessagesLocaleFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return {};
}

std::string FirstOfLanguageList() {
    const char* list = std::getenv("LANGUAGE");
    std::string first = list ? list : "";
    return first.substr(0, first.find(':'));
}

}  // namespace

const char* Tr(const char* text) { return dgettext(kTextDomain, text); }

const char* TrN(const char* singular, const char* plural, unsigned long count) {
    return dngettext(kTextDomain, singular, plural, count);
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string filled;
    filled.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        size_t digits = 0;
        size_t number = 0;
        while (digits < 2 && at + 1 + digits < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[at + 1 + digits]))) {
            number = number * 10 + static_cast<size_t>(text[at + 1 + digits] - '0');
            ++digits;
        }
        if (text[at] != '%' || digits == 0 || number == 0 || number > values.size()) {
            filled += text[at];
            continue;
        }
        filled += values.begin()[number - 1];
        at += digits;
    }
    return filled;
}

std::string MessagesLanguage() {
    std::string name = FirstOfLanguageList();
    if (name.empty()) name = MessagesLocaleFromEnvironment();
    if (IsPlainLocale(name)) return "en";
    // "de_DE.UTF-8@euro" names the language "de_DE@euro"; the code set says nothing about it.
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        const size_t at = name.find('@', dot);
        name = name.substr(0, dot) + (at == std::string::npos ? "" : name.substr(at));
    }
    return name;
}

std::string CatalogueFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto installed = program.parent_path().parent_path() / "share" / "locale";
        if (std::filesystem::is_directory(installed, error)) return installed.string();
    }
    return LUMO_BUILD_LOCALE_FOLDER;
}

void StartTranslations() {
    for (const int category : {LC_CTYPE, LC_MESSAGES, LC_TIME}) std::setlocale(category, "");
    // gettext speaks English in the C locale whatever LANGUAGE says, and a locale that is not
    // installed leaves the C locale in place. The user asked for a language all the same, so the
    // messages take it from LANGUAGE in a UTF-8 locale that is always there.
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    const std::string wanted = MessagesLanguage();
    if (IsPlainLocale(messages) && wanted != "en") {
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        if (FirstOfLanguageList().empty()) ::setenv("LANGUAGE", wanted.c_str(), 1);
    }
    bindtextdomain(kTextDomain, CatalogueFolder().c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

}  // namespace lumo
