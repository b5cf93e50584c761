#pragma once

#include <string>

class CLXSettingsStore;

// Where the settings live: $LUMOSHELF_SETTINGS, else $XDG_CONFIG_HOME/lumoshelf/settings.ini
// ($HOME/.config when XDG_CONFIG_HOME is not set).
std::string DefaultSettingsPath();

// A folder of the XDG base directories: the variable's value when it is an absolute path, else
// homeRelative under $HOME.
std::string XdgFolder(const char* variable, const char* homeRelative);

// The per-user window layout: $XDG_STATE_HOME/lumoshelf/profile.ini ($HOME/.local/state when
// XDG_STATE_HOME is not set).
std::string ProfilePath();

// Where earlier versions kept the profile: "profile.ini" beside the settings.
std::string OldProfilePathFor(const std::string& settingsPath);

// A profile kept only in the old place is copied to the new one, once; afterwards the old file
// is not read again. True when it was taken over.
bool TakeOverOldProfile(const std::string& oldPath, const std::string& newPath);

// The folder that holds the library on a fresh install: $XDG_DATA_HOME/lumoshelf.
std::string DefaultLibraryDir();

// On a fresh install (no settings file at all) writes LibraryDir, LibraryFile, BookDir and
// AutoAddDir under "Data Locations". Returns true when it wrote them.
bool WriteInstallDefaults(CLXSettingsStore& settings);
