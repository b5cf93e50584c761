#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One entry of the built-in table: its English text, and for an entry that counts something the
// English singular in text and the plural in plural.
struct BuiltInString {
    unsigned id = 0;
    const char* text = nullptr;
    const char* plural = nullptr;
};

// The numbered user-visible texts: the built-in English texts in the user's language from the
// catalogue (library/Translation.h). An older "strings_<lang>.ini" file still replaces entries,
// and wins over the catalogue: section "Strings", one "number=text" line per entry, where "\n",
// "\r", "\t" and "\\" in a text stand for a line feed, carriage return, tab and backslash.
class CLXStringTable {
public:
    static CLXStringTable& Instance();

    // The text of an entry; false when the table has none. An entry that counts something gives
    // its form for "none".
    bool Load(unsigned id, std::string& out) const;
    // The text of an entry, empty when the table has none.
    std::string Text(unsigned id) const;
    // The form of an entry that goes with count, in the user's language.
    std::string Text(unsigned id, unsigned long count) const;

    // Reads dataFolder/strings_<languageCode>.ini when it exists; true when it was read.
    bool LoadOverrides(const std::string& dataFolder, const std::string& languageCode);
    // Back to the built-in texts.
    void ClearOverrides();

private:
    CLXStringTable() = default;
    mutable std::mutex mutex_;
    std::map<unsigned, std::string> overrides_;
};

// Shorthand for CLXStringTable::Instance().Text(id), and Text(id, count).
std::string LXString(unsigned id);
std::string LXString(unsigned id, unsigned long count);

// The text a message box shows for an entry: the entry, else string 1003, else
// "ERROR: UNKNOWN : Unable to load error string".
std::string MessageText(unsigned id);

// The text with each "%s", "%d", "%u", "%ld" and "%lu" in it replaced by the next of values, in
// order, and each numbered one ("%2$s", "%1$d": how a translation puts them in another order) by
// that value; a placeholder beyond the values stays as it stands. Safe on any text.
std::string FilledText(const std::string& text, const std::vector<std::string>& values);

// The user's language code ("en", "de", ...) from LANGUAGE or the locale, "en" when none is set.
std::string CurrentLanguageCode();

// The built-in texts.
const std::vector<BuiltInString>& BuiltInStrings();
