#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Every text that a user reads, from the window, the cores and lumoctl, comes from one gettext
// catalogue, "lumoshelf", in the user's language. English texts are the source; a text that is
// not in the catalogue stays English. What goes to the reader, the server or a file never passes
// through here.

// Marks a text for the catalogue where it is kept in a table and translated when it is shown.
#define N_(text) text
// The same for a text with a singular and a plural form.
#define NP_(singular, plural) singular, plural

namespace lumo {

inline constexpr char kTextDomain[] = "lumoshelf";

// The text in the user's language.
const char* Tr(const char* text);
// The text in the user's language where the catalogue keeps it under a context (msgctxt) that
// tells it apart from the same English said elsewhere.
const char* TrIn(const char* context, const char* text);
// The form of a text that goes with count, by the rules of the user's language.
const char* TrN(const char* singular, const char* plural, unsigned long count);

// The text with "%1" to "%99" replaced by values[0] onwards, in one pass, so a value that holds
// "%2" stays as it is; a placeholder without a value stays too. Translations put the
// placeholders in the order their language needs.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

// Makes messages and dates follow the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), even
// where that locale is not installed on the machine, and finds the catalogues: beside the
// program as installed (../share/locale), else in the build. Languages that are no locale names
// ("../x") are dropped; a catalogue of the user's languages that is damaged is refused, with a
// line on standard error, and every text stays English.
void StartTranslations();

// The folder of the compiled catalogues, "<lang>/LC_MESSAGES/lumoshelf.mo" below it.
std::string CatalogueFolder();

// The language the user's messages are in ("de", "en@pseudo"), "en" when none is chosen.
std::string MessagesLanguage();

}  // namespace lumo
