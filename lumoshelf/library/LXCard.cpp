/*
 * Builds and keeps the library's record of one edition file. ReadFromEdition parses the file's
 * header, table of contents and key=value info block into the card's fields, and FromReaderTitle
 * fills the same fields from a reader title list. Store and Load move the record to and from the
 * library archive, and Load upgrades older schemas one step at a time. The copy methods place the
 * edition at the path StoredPathInBookDir derives from BookDir, username and url, then set
 * storedPath and presence. ReadFromEdition and the copy methods leave their code in lastError and
 * any errno in systemError, which MessageForCardError turns into text.
 */
#include "library/LXCard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "library/Archive.h"
#include "library/EditionFile.h"
#include "library/FileUtil.h"
#include "library/ProfileReader.h"
#include "library/ReaderTitleList.h"
#include "library/SafeNames.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"

namespace fs = std::filesystem;

namespace {

// Each table-of-contents entry is 44 bytes: the loop below reads the info length at byte 32, the
// info offset at byte 36 and a flag word at byte 40.
constexpr size_t kTocEntrySize = 44;
constexpr std::uint32_t kInfoEntryFlag = 0x2;
// Far above any real edition; the limits keep a forged header from making the reader allocate
// or read gigabytes.
constexpr std::uint32_t kMostTocEntries = 65536;
constexpr std::uint32_t kMostInfoBytes = 64 * 1024;

// Example: ISBN 123 gives "ebook:adhoc-123", and EditionFileName turns the part after its colon
// into the file name adhoc-123.lx.
std::string AdhocUrl(const std::string& isbn) { return "ebook:adhoc-" + isbn; }

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as present; an empty path
    // counts as absent without a system call.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The NUL byte between the parts keeps apart pairs that would otherwise join to the same text:
// "ab" with "c" and "a" with "bc" give different keys. The key is lower-cased so that it agrees
// with SameIdentity, which compares both parts without regard to case.
std::string CardIdentityKey(const std::string& username, const std::string& url) {
    std::string key;
    key.reserve(username.size() + 1 + url.size());
    key += username;
    key += '\0';
    key += url;
    return lumo::ToLower(std::move(key));
}

int CLXCard::ReadFromEdition(const std::string& path) {
    // All three reasons are cleared first, so a message built afterwards shows only this read's
    // failure. sourcePath is set before reading, so that message can name the file even when the
    // read fails.
    lastError = CARD_OK;
    systemError = 0;
    settingsProblem.clear();
    sourcePath = path;
    lastError = static_cast<std::uint32_t>(ReadEdition(path));
    // type is set only on success; a card whose info carries a PERIODICAL_ID becomes a periodical.
    if (lastError == CARD_OK) type = periodicalId.empty() ? CARD_EDITION : CARD_PERIODICAL;
    return static_cast<int>(lastError);
}

int CLXCard::ReadEdition(const std::string& path) {
    CLXEditionFile file(path);
    if (!file.IsOpen()) {
        systemError = file.Error();
        return CARD_ERR_OPEN;
    }
    using Read = CLXEditionFile::Read;
    // Any result other than Read::Failed yields the step's own short-read code; only Failed
    // records the file's errno and reports CARD_ERR_FILE_EXCEPTION.
    auto failure = [&](Read result, int shortError) {
        if (result != Read::Failed) return shortError;
        systemError = file.Error();
        return int(CARD_ERR_FILE_EXCEPTION);
    };

    std::string header;
    if (Read r = file.ReadAt(0, kEditionHeaderSize, header); r != Read::Ok)
        return failure(r, CARD_ERR_HEADER_SHORT);
    const std::uint32_t magic = LittleEndian32(header, 0);
    altMagic = 0;
    // The alternate magic is accepted without a version check and is remembered in altMagic, which
    // Store writes out; the normal magic also needs the 16-bit version at byte 4 to be 2.
    if (magic == kEditionAltMagic) {
        altMagic = 1;
    } else if (magic == kEditionMagic) {
        if (LittleEndian16(header, 4) != 2) return CARD_ERR_VERSION;
    } else {
        return CARD_ERR_BAD_MAGIC;
    }
    fileSize = static_cast<std::uint32_t>(file.Size());

    // The header's 32-bit word at byte 24 is the offset of the table of contents, which opens with
    // a 32-bit entry count.
    std::uint64_t position = LittleEndian32(header, 24);
    std::string word;
    if (Read r = file.ReadAt(position, 4, word); r != Read::Ok)
        return failure(r, CARD_ERR_COUNT_SHORT);
    const std::uint32_t count = LittleEndian32(word, 0);
    // A count above the limit is reported the same way as a truncated entry table.
    if (count > kMostTocEntries) return CARD_ERR_ENTRY_SHORT;
    position += 4;

    // At least one entry is read; the last one read is the info entry.
    std::string entry;
    // The loop stops at the first entry whose flag word has kInfoEntryFlag set. When no entry has
    // it, the last entry read is used, and a count of 0 still reads one entry.
    for (std::uint32_t read = 0; read == 0 || read < count; ++read) {
        if (Read r = file.ReadAt(position, kTocEntrySize, entry); r != Read::Ok)
            return failure(r, CARD_ERR_ENTRY_SHORT);
        position += kTocEntrySize;
        if (LittleEndian32(entry, 40) & kInfoEntryFlag) break;
    }
    const std::uint32_t infoLength = LittleEndian32(entry, 32);
    const std::uint32_t infoOffset = LittleEndian32(entry, 36);
    // Lengths over 64 KiB are refused before the info block is read.
    if (infoLength > kMostInfoBytes) return CARD_ERR_INFO_SHORT;
    std::string info;
    if (Read r = file.ReadAt(infoOffset, infoLength, info); r != Read::Ok)
        return failure(r, CARD_ERR_INFO_SHORT);
    ApplyInfo(info);
    return CARD_OK;
}

void CLXCard::ApplyInfo(const std::string& infoText) {
    // The info block holds bare key=value lines; putting a section header in front lets the
    // profile reader look them up under LumoBook.
    const CLXProfileReader info("[LumoBook]\r\n" + infoText);
    auto get = [&](const char* key, const char* fallback = "") {
        return info.GetString("LumoBook", key, fallback);
    };
    title = get("Title");
    author = get("Author");
    isbn = get("ISBN");
    // A missing username becomes "[none]", which StoredPathInBookDir then passes through
    // SafeNameComponent as the owner folder name.
    username = get("username", "[none]");
    url = get("url");
    version = get("version");
    pubName = get("pub_name");
    genre = get("genre");
    periodicalName = get("PERIODICAL_NAME");
    periodicalId = get("PERIODICAL_ID");
    // Every card read from an edition therefore has a non-empty url.
    if (url.empty()) url = AdhocUrl(isbn);
}

int CLXCard::EditionFileName(std::string& name) const {
    std::string base;
    if (url.empty()) {
        base = "adhoc-" + isbn;
    } else {
        // Only the first colon splits: "ebook:a:b" gives base "a:b" before forbidden characters
        // are replaced.
        size_t colon = url.find(':');
        if (colon == std::string::npos) return CARD_ERR_BAD_URL;
        base = url.substr(colon + 1);
    }
    name = ReplaceForbiddenNameChars(base) + ".lx";
    return CARD_OK;
}

int CLXCard::StoredPathInBookDir(const CLXSettingsStore& settings, std::string& path) const {
    std::string bookDir;
    // A missing value and a value that names no directory get separate codes, so the message can
    // tell the two settings problems apart.
    if (!settings.ReadString("Data Locations", "BookDir", bookDir))
        return CARD_ERR_NO_BOOK_DIR_VALUE;
    std::error_code error;
    if (!fs::is_directory(bookDir, error)) return CARD_ERR_NO_BOOK_DIR;
    fs::path folder(bookDir);
    // With an empty username the edition goes straight into BookDir; the owner folder itself is
    // not created here.
    if (!username.empty()) folder /= SafeNameComponent(username);
    std::string name;
    if (int result = EditionFileName(name)) return result;
    path = (folder / name).string();
    return CARD_OK;
}

int CLXCard::CopyToBookDir(const std::string& source, const CLXSettingsStore& settings) {
    lastError = CARD_OK;
    systemError = 0;
    settingsProblem.clear();
    std::string target;
    int result = StoredPathInBookDir(settings, target);
    // A settings file that could not be read only seems to lack the book folder.
    if (result == CARD_ERR_NO_BOOK_DIR_VALUE) settingsProblem = settings.LastReadProblem();
    if (result == CARD_OK) {
        std::error_code error;
        fs::path folder = fs::path(target).parent_path();
        // BookDir was already checked to exist, so at most the owner folder needs creating, and
        // create_directory makes only that one level.
        if (!fs::is_directory(folder, error) && !fs::create_directory(folder, error))
            result = CARD_ERR_NO_BOOK_DIR;
    }
    std::error_code error;
    // When the source already sits at the target path nothing is copied, and the card still
    // records the file as stored.
    if (result == CARD_OK && !lumo::SamePath(target, source) &&
        !lumo::CopyFileIntoPlace(source, target, error)) {
        result = CARD_ERR_COPY;
        systemError = error.value();
    }
    if (result != CARD_OK) {
        lastError = static_cast<std::uint32_t>(result);
        return result;
    }
    // The old file is removed only after the new copy exists, and never when it is the new target
    // or the source just copied from; only a path that IsRegularFileNoFollow accepts is unlinked.
    const std::string oldPath = storedPath;
    if (!oldPath.empty() && !lumo::SamePath(oldPath, target) && !lumo::SamePath(oldPath, source) &&
        lumo::IsRegularFileNoFollow(oldPath))
        ::unlink(oldPath.c_str());
    storedPath = target;
    presence = 1;
    return CARD_OK;
}

int CLXCard::CopyToPath(const std::string& source, const std::string& target) {
    std::error_code error;
    const fs::path folder = fs::path(target).parent_path();
    int result = CARD_OK;
    systemError = 0;
    // Only the last folder level is created; if its parent is missing, create_directory fails and
    // the result is CARD_ERR_NO_BOOK_DIR.
    if (!fs::is_directory(folder, error) && !fs::create_directory(folder, error)) {
        result = CARD_ERR_NO_BOOK_DIR;
    } else if (!lumo::CopyFileIntoPlace(source, target, error)) {
        result = CARD_ERR_COPY;
        systemError = error.value();
    }
    // lastError is written on success as well, which clears any earlier failure.
    lastError = static_cast<std::uint32_t>(result);
    if (result != CARD_OK) return result;
    storedPath = target;
    presence = 1;
    return CARD_OK;
}

int CLXCard::CheckPresence() {
    // presence uses 1 for present and 2 for absent, and 2 is also its value before any check.
    presence = IsRegularFile(storedPath) ? 1 : 2;
    return presence == 1 ? 1 : 0;
}

void CLXCard::AttachMarkup(const CLXMarkup& markup, bool& changed) {
    changed = false;
    // A markup belongs to this card when the bare file names that lumo::BareFileName gives for the
    // two paths match without regard to case.
    if (!lumo::EqualsNoCase(lumo::BareFileName(markup.path), lumo::BareFileName(storedPath)))
        return;
    for (const CLXMarkup& held : markups)
        if (held.Equals(markup)) return;
    markups.push_back(markup);
    changed = true;
}

int CLXCard::RemoveAllMarkups() {
    int firstError = CARD_OK;
    std::vector<CLXMarkup> kept;
    for (CLXMarkup& markup : markups) {
        // A markup whose file could not be deleted stays in the list so a later call can try
        // again; only the first failure code is returned.
        if (int error = markup.DeleteFile()) {
            if (firstError == CARD_OK) firstError = error;
            kept.push_back(markup);
        }
    }
    markups = std::move(kept);
    return firstError;
}

int CLXCard::GetMarkup(int index, CLXMarkup& markup) const {
    // Negative and past-the-end indexes both report CARD_ERR_INTERNAL and leave markup untouched.
    if (index < 0 || static_cast<size_t>(index) >= markups.size()) return CARD_ERR_INTERNAL;
    markup = markups[static_cast<size_t>(index)];
    return CARD_OK;
}

int CLXCard::SetType(std::int32_t newType) {
    // Any value from CARD_EDITION to CARD_PERIODICAL is accepted, CARD_READER_ONLY included.
    if (newType < CARD_EDITION || newType > CARD_PERIODICAL) return CARD_ERR_INTERNAL;
    type = newType;
    return CARD_OK;
}

bool CLXCard::SameIdentity(const CLXCard& other) const {
    return lumo::EqualsNoCase(username, other.username) && lumo::EqualsNoCase(url, other.url);
}

std::string CLXCard::IdentityKey() const { return CardIdentityKey(username, url); }

int CLXCard::FromReaderTitle(const CLXReaderTitleList& list, int index,
                             const CLXSettingsStore& settings) {
    auto field = [&](const char* key, std::string& value) { return list.Field(index, key, value); };
    std::string bookDir;
    // BookDir only has to be present here; unlike StoredPathInBookDir, this does not check that
    // the directory exists.
    if (!settings.ReadString("Data Locations", "BookDir", bookDir))
        return CARD_ERR_NO_BOOK_DIR_VALUE;
    std::string owner, fileName, size;
    // Fields are read in order, and the first one the list lacks ends the call with its code;
    // fields already read keep their new values.
    if (int error = field("username", owner)) return error;
    owner = ReaderTitleOwner(owner);
    if (int error = field("filename", fileName)) return error;
    storedPath = (fs::path(bookDir) / SafeNameComponent(owner) /
                  SafeNameComponent(lumo::LastNamePart(fileName)))
                     .string();
    if (int error = field("title", title)) return error;
    if (int error = field("size", size)) return error;
    fileSize = 0;
    // Only the leading decimal digits count: "1234 KB" gives 1234, and an empty or non-numeric
    // size gives 0.
    for (char c : size) {
        if (c < '0' || c > '9') break;
        fileSize = fileSize * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (int error = field("publisher", pubName)) return error;
    if (int error = field("author", author)) return error;
    if (int error = field("url", url)) return error;
    url = ReaderTitleUrl(url, fileName);
    username = owner;
    // A missing PERIODICAL_ID marks an ordinary edition and clears both periodical fields; once
    // the id is present, the name must be present too.
    if (field("PERIODICAL_ID", periodicalId) == CARD_OK) {
        if (int error = field("PERIODICAL_NAME", periodicalName)) return error;
    } else {
        periodicalId.clear();
        periodicalName.clear();
    }
    type = periodicalId.empty() ? CARD_EDITION : CARD_PERIODICAL;
    return CARD_OK;
}

void CLXCard::Store(CLXArchiveWriter& archive) {
    // The comparison is made against the translated string, without regard to case.
    if (lumo::EqualsNoCase(genre, LXString(ids::kNotAvailable))) genre.clear();
    // The field order is the record format. Load reads the same sixteen leading values in the same
    // order, so the two lists must change together.
    for (const std::string* text : {&schema, &title, &isbn, &author, &reserved1, &reserved2,
                                    &reserved3, &genre, &storedPath, &sourcePath})
        archive.WriteString(*text);
    for (std::uint32_t number : {presence, lastError, fileSize, onReader, reserved4, altMagic})
        archive.WriteU32(number);
    // These follow in the order in which Load's schema steps read them.
    for (const std::string* text : {&username, &url, &version, &pubName, &periodicalName})
        archive.WriteString(*text);
    archive.WriteU32(static_cast<std::uint32_t>(type));
    archive.WriteBool(extraFlag);
    archive.WriteCount(markups.size());
    for (const CLXMarkup& markup : markups) markup.Store(archive);
    archive.WriteString(periodicalId);
    archive.WriteCount(categories.size());
    for (const std::string& id : categories) archive.WriteString(id);
}

void CLXCard::Load(CLXArchiveReader& archive) {
    for (std::string* text : {&schema, &title, &isbn, &author, &reserved1, &reserved2, &reserved3,
                              &genre, &storedPath, &sourcePath})
        *text = archive.ReadString();
    for (std::uint32_t* number :
         {&presence, &lastError, &fileSize, &onReader, &reserved4, &altMagic})
        *number = archive.ReadU32();
    // onReader is always reset after loading; the stored value is read only so that the following
    // fields line up.
    onReader = 0;
    // Only "1.0" to "8.0" are known. The check follows the fixed part because schema is itself the
    // first string read.
    if (schema.size() != 3 || schema[0] < '1' || schema[0] > '8' || schema.substr(1) != ".0")
        throw CLXArchiveError(lumo::Fill(lumo::Tr("unknown card schema %1"), {schema}));
    // Only records of old schemas need the text, and a library holds many records.
    const auto notAvailable = [] { return LXString(ids::kNotAvailable); };

    // step tells whether the record holds the field that follows schema from. For a record at from
    // it returns false and moves schema to to, so the next step matches in turn. Example: a "3.0"
    // record reads username and url, then version, pubName and every later field fall back to
    // defaults while schema climbs to "8.0".
    auto step = [&](const char* from, const char* to) {
        if (schema != from) return true;
        schema = to;
        return false;
    };
    if (step("1.0", "2.0")) {
        username = archive.ReadString();
    } else {
        username = notAvailable();
    }
    if (step("2.0", "3.0")) url = archive.ReadString();
    // A record that stored no url, or an empty one, gets the ad hoc url, as ApplyInfo does.
    if (url.empty()) url = AdhocUrl(isbn);
    version = step("3.0", "4.0") ? archive.ReadString() : notAvailable();
    pubName = step("4.0", "5.0") ? archive.ReadString() : notAvailable();
    if (step("5.0", "6.0")) {
        periodicalName = archive.ReadString();
        type = static_cast<std::int32_t>(archive.ReadU32());
        extraFlag = archive.ReadBool();
        markups.clear();
        for (std::uint64_t n = archive.ReadCount(); n > 0; --n)
            markups.emplace_back().Load(archive);
    } else {
        // Records older than 6.0 hold no type and load as editions.
        type = CARD_EDITION;
    }
    if (step("6.0", "7.0")) periodicalId = archive.ReadString();
    if (step("7.0", "8.0")) {
        // The list is cleared before reading, so a reused card holds only the stored ids.
        categories.clear();
        for (std::uint64_t n = archive.ReadCount(); n > 0; --n)
            categories.push_back(archive.ReadString());
    }
}
