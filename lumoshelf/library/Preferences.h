#pragma once

#include <optional>
#include <string>
#include <vector>

class CLXSettingsStore;

// The settings a user changes in the preferences (and with `lumoctl settings set`): where the
// library and the other folders are, the web site's upload address and the link log. Each value
// is checked before it is stored.
struct Preference {
    enum class Kind {
        WritableFolder,  // an existing folder the program writes into
        ReadableFolder,  // an existing folder the program reads from
        FileName,        // a file name without folders
        DerivedFolder,   // set from the library folder at every start; shown, never stored
        WebAddress,      // http:// or https://, or empty
        LogFile,         // a file in an existing folder, or empty for no log
    };
    const char* section;
    const char* name;
    const char* label;  // what the preferences dialog calls it
    Kind kind;
    bool movesLibrary;  // a change takes effect at the next start
};

// Every preference, in the order the dialog shows them.
const std::vector<Preference>& Preferences();
const Preference* FindPreference(const std::string& section, const std::string& name);

// Why value cannot be stored for the preference; nothing when it can.
std::optional<std::string> CheckPreference(const Preference& preference, const std::string& value);

// Checks and stores one value. False, with the reason, when it is refused or cannot be written.
bool StorePreference(CLXSettingsStore& settings, const Preference& preference,
                     const std::string& value, std::string& why);
