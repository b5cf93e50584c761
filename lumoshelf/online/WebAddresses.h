#pragma once

#include <cstddef>
#include <string>

class CLXSettingsStore;

// The longest address the program hands to the browser.
constexpr std::size_t kLongestWebAddress = 64 * 1024;

// True for an http:// or https:// address (scheme in any letter case) of at most
// kLongestWebAddress bytes and without control bytes: the only addresses the program opens.
bool IsWebAddress(const std::string& url);

// A path as the value of a URL's query: a blank becomes "+"; the URL's own characters, "+",
// control bytes and the rest of ";/?:@=&<>\"#%{}|\\^~[]'" become "%xx" (lower-case hex); other
// bytes, those above 127 too, stay as they are.
std::string EscapePathForUrl(const std::string& path);

// The address that hands a self-published edition to the maker's web site: "SelfPublishing"/
// "UploadURL", "?PATH=" and the escaped path; empty when there is no upload address, and when
// the one stored is no address the preferences would take (a hand-edited file:// one, say):
// refused then says why, and nothing may open it.
std::string UploadAddress(const CLXSettingsStore& settings, const std::string& editionPath,
                          std::string& refused);

// What the user typed as a title's address, completed: a bare name becomes
// "http://www.NAME.com/", a text without a scheme gets "http://" in front.
std::string CompleteTitleAddress(const std::string& text);
