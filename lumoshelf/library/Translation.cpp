#include "library/Translation.h"

#include <libintl.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <vector>

#include "library/CatalogueFile.h"
#include "library/FileUtil.h"
#include "lumo_locale.h"

namespace lumo {

namespace {

// Set when the user's catalogue was refused: every text then stays English.
std::atomic<bool> catalogueRefused{false};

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

// A name gettext may turn into a folder name: language, territory, code set and modifier, and
// nothing that leads out of the catalogue folder.
bool IsLocaleName(const std::string& name) {
    static const std::regex kLocaleName(
        "[A-Za-z]{2,8}(_[A-Za-z0-9]{2,8})?(\\.[A-Za-z0-9_-]{1,32})?(@[A-Za-z0-9_-]{1,32})?");
    return name.size() <= 64 && std::regex_match(name, kLocaleName);
}

// The languages of LANGUAGE that are locale names, in their order.
std::vector<std::string> LanguageList() {
    const char* list = std::getenv("LANGUAGE");
    std::vector<std::string> languages;
    for (std::string rest = list ? list : ""; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string entry = rest.substr(0, colon);
        if (IsLocaleName(entry)) languages.push_back(entry);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return languages;
}

// LANGUAGE with the entries that are no locale names left out, so that gettext never looks for a
// catalogue outside its folder.
void KeepLocaleNamesInLanguageList() {
    const char* list = std::getenv("LANGUAGE");
    if (!list) return;
    std::string kept;
    for (const std::string& language : LanguageList()) kept += (kept.empty() ? "" : ":") + language;
    if (kept == list) return;
    if (kept.empty())
        ::unsetenv("LANGUAGE");
    else
        ::setenv("LANGUAGE", kept.c_str(), 1);
}

// Why a catalogue that gettext may open for one of the languages, in any of its variants ("de",
// "de_DE", "de_DE@euro"), must not be used; nothing when all of them are sound.
std::optional<std::string> CatalogueProblemFor(const std::string& folder,
                                               const std::vector<std::string>& languages) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        bool wanted = false;
        for (const std::string& language : languages) {
            const std::string base = language.substr(0, language.find_first_of("_.@"));
            wanted = wanted || name == base ||
                     (name.starts_with(base) &&
                      std::string_view("_.@").find(name[base.size()]) != std::string_view::npos);
        }
        const auto path = entry.path() / "LC_MESSAGES" / (std::string(kTextDomain) + ".mo");
        if (!wanted || !std::filesystem::exists(path, error)) continue;
        const auto bytes = ReadWholeFile(path.string(), kMostCatalogueBytes);
        if (!bytes) return path.string() + ": it cannot be read, or it is too large";
        if (auto problem = CatalogueProblem(*bytes)) return path.string() + ": " + *problem;
    }
    return std::nullopt;
}

std::string FirstOfLanguageList() {
    const std::vector<std::string> languages = LanguageList();
    return languages.empty() ? "" : languages.front();
}

}  // namespace

const char* Tr(const char* text) { return catalogueRefused ? text : dgettext(kTextDomain, text); }

const char* TrIn(const char* context, const char* text) {
    if (catalogueRefused) return text;
    // gettext keeps an entry with a context under "context\4text".
    const std::string key = std::string(context) + '\4' + text;
    const char* translated = dgettext(kTextDomain, key.c_str());
    return translated == key.c_str() ? text : translated;
}

const char* TrN(const char* singular, const char* plural, unsigned long count) {
    if (catalogueRefused) return count == 1 ? singular : plural;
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
    if (IsPlainLocale(name) || !IsLocaleName(name)) return "en";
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
    KeepLocaleNamesInLanguageList();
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
    const std::string folder = CatalogueFolder();
    std::vector<std::string> languages = LanguageList();
    languages.push_back(wanted);
    const auto problem = CatalogueProblemFor(folder, languages);
    catalogueRefused = problem.has_value();
    if (problem) {
        std::fprintf(stderr, "%s: the translation catalogue %s; the texts stay in English\n",
                     program_invocation_short_name, problem->c_str());
        return;
    }
    bindtextdomain(kTextDomain, folder.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

}  // namespace lumo
