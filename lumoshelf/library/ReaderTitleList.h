#pragma once

#include <string>
#include <string_view>

#include "library/ProfileReader.h"

// The reader's title list ("__TITLES") as fetched: lines of "TITLECOUNT=n" and
// "Title<n>=key="value" ..." without a section line. The transfer code converts the fetched file
// once, in place, into an INI file of section "LumoBook"; everything else reads the converted
// file through CLXReaderTitleList.
//
// Conversion: "[LumoBook]\r\n", then the fetched bytes without carriage returns and without the
// last fetched byte (when there is one). Returns 0, or 11 when the file cannot be read or written.
int ConvertReaderTitleList(const std::string& path);

// The identifier URL of a listed title: its "url", or one made from its file name when that is
// empty ("ebook:" before a name with "adhoc-" in it, else "ebook:adhoc-"; the name ends before
// ".lx").
std::string ReaderTitleUrl(const std::string& url, const std::string& fileName);
// The owner of a listed title: its "username", or "[none]" when that is empty.
std::string ReaderTitleOwner(const std::string& username);

class CLXReaderTitleList {
public:
    // Reads a converted list; 0, or 11 when the file cannot be read.
    int Load(const std::string& path);
    void LoadFromText(const std::string& text);

    // The number of titles, at most the number of lines in the list; 0 with 1001 when
    // "TITLECOUNT" is missing or -1.
    int Count(int& count) const;
    // One field of title index: the text between the quotes after key=; 1028 for an index
    // outside the list, 1001 for a missing or empty title line, 1000 for a missing key or an
    // unclosed quote.
    int Field(int index, const std::string& key, std::string& value) const;
    // Whether the reader holds markups of a kind for title index ("LA", "LH", "LN"): a value
    // whose first character is 'n', or a missing key, means no.
    bool HasMarkupKind(int index, std::uint32_t kind) const;

    // The whole line of title index, for a reader that takes many fields of it: errors as Field.
    int TitleLine(int index, std::string& line) const;
    // One field of a title line, by the rules of Field.
    static int FieldOfLine(std::string_view line, std::string_view key, std::string& value);
    // Whether a markup flag's value says yes: anything but a value that begins with 'n'.
    static bool FlagSaysYes(std::string_view value) {
        return value.empty() || value.front() != 'n';
    }

private:
    CLXProfileReader reader_;
};
