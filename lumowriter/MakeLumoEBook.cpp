/*
 * Holds the C entry points that build an edition or describe a local source. Each call turns the C
 * arguments into an EditionRequest and a set of callbacks, and registers its stop flag for
 * StopLumoEdition to reach. After BuildEdition runs, the call records the result in a per-thread
 * outcome, which LumoEBookLastOutcome exposes. Strings handed across the C boundary are malloc'd
 * so that either side can free them.
 */
#include "lumowriter/MakeLumoEBook.h"

#include <libxml/parser.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "lumowriter/EditionBuild.h"
#include "lumowriter/ReaderCharacters.h"
#include "lumowriter/SourceFetcher.h"

namespace {

// A null pointer becomes an empty string, so the checks and assignments below never dereference
// null.
std::string Text(const char* value) { return value ? value : ""; }

// The stop flags of the builds under way, so that a stop reaches every one of them.
std::mutex runningMutex;
// Guarded by runningMutex. It holds the addresses of live stop flags, added and removed only by
// RunningBuild.
std::set<std::atomic<bool>*> running;

// Ties a stop flag's registration to its scope. Copying is deleted because the set holds the
// address of this object's own flag.
class RunningBuild {
public:
    RunningBuild() {
        std::lock_guard<std::mutex> lock(runningMutex);
        running.insert(&stop_);
    }
    // Erasing under the same mutex that StopLumoEdition holds means a flag is never written after
    // its build has ended.
    ~RunningBuild() {
        std::lock_guard<std::mutex> lock(runningMutex);
        running.erase(&stop_);
    }
    RunningBuild(const RunningBuild&) = delete;
    RunningBuild& operator=(const RunningBuild&) = delete;
    const std::atomic<bool>* Flag() const { return &stop_; }

private:
    std::atomic<bool> stop_{false};
};

// reason owns the text, and record.reason points into it, so record.reason must be set again after
// every change to reason.
struct Outcome {
    std::string reason;
    LumoEBookOutcome record{"", 0};
};
// Each thread keeps its own last result, so builds on different threads do not overwrite each
// other's outcome.
thread_local Outcome lastOutcome;

// What the result says where the build has nothing more precise to tell.
std::string ResultReason(int result) {
    switch (result) {
        case LUMOEBOOK_BAD_ARGUMENTS:
            return "The build was asked without a source or with an invalid link filter.";
        case LUMOEBOOK_FRAMES:
            return "The page is made of frames, which an edition cannot hold.";
        case LUMOEBOOK_NOT_FOUND:
            return "The file or page cannot be found.";
        case LUMOEBOOK_ACCESS_REFUSED:
            return "The server refused access to the page.";
        case LUMOEBOOK_NETWORK:
            return "The page could not be fetched from the network.";
        case LUMOEBOOK_UNREADABLE:
            return "The source cannot be read, or is larger than 64 MB.";
        case LUMOEBOOK_WRITE_FAILED:
            return "The edition file could not be written.";
        case LUMOEBOOK_STOPPED:
            return "The build was stopped.";
        default:
            return {};
    }
}

// Allocates with malloc, terminator included, so a C caller can release the result with free. It
// returns null when allocation fails.
char* Copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The bytes of a local source, at most what a build reads; false when it is no readable file.
bool ReadLocalSource(const std::string& path, std::string& bytes) {
    // That is 64 << 20 = 67,108,864 bytes. On error, file_size with an error_code returns the
    // all-ones value, which exceeds this limit, so an unreadable size also fails.
    constexpr std::uintmax_t kMostSourceBytes = 64u << 20;
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > kMostSourceBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

extern "C" void StopLumoEdition(void) {
    std::lock_guard<std::mutex> lock(runningMutex);
    // The lock keeps any flag from being erased, and so destroyed, while it is being set.
    for (std::atomic<bool>* flag : running) *flag = true;
}

extern "C" const struct LumoEBookOutcome* LumoEBookLastOutcome(void) { return &lastOutcome.record; }

extern "C" int DescribeLumoEBookSource(const char* source, char** title, char** author) {
    // Both outputs are cleared before any other check, so on every later failure the caller finds
    // null in each.
    if (!title || !author) return 1;
    *title = *author = nullptr;
    std::string bytes, givenTitle, givenAuthor;
    const std::string path = lumowriter::FileUrlPath(Text(source));
    if (lumowriter::HasControlBytes(path) || !ReadLocalSource(path, bytes)) return 1;
    const std::string name = std::filesystem::path(path).filename().string();
    if (!lumowriter::DescribeSource(bytes, "", name, givenTitle, givenAuthor)) return 1;
    *title = Copy(givenTitle);
    *author = Copy(givenAuthor);
    // If either copy failed, both are freed (free ignores null) so the caller never gets one
    // string without the other.
    if (!*title || !*author) {
        std::free(*title);
        std::free(*author);
        *title = *author = nullptr;
        return 1;
    }
    return 0;
}

extern "C" int MakeLumoEBook(const char* source, const void* reserved1, const void* reserved2,
                             const void* reserved3, const char* outputName, const char* author,
                             const char* title, const char* generator, const char* identifier,
                             const char* outputDir, const char* proxy,
                             const char* const* pageExtensions, const char* subExpression,
                             unsigned options, int levels, LumoEBookProgressCallback progress,
                             LumoEBookStatusCallback status, LumoEBookCredentialPrompt credentials,
                             void* context) {
    // The previous outcome is cleared first, so a pointer from LumoEBookLastOutcome on this thread
    // is never left describing an earlier call.
    lastOutcome.reason.clear();
    lastOutcome.record = {"", 0};
    // Arguments are rejected before the library setup below, so a bad call does not trigger that
    // one-time initialisation.
    if (Text(source).empty() || Text(outputName).empty() || Text(outputDir).empty() || reserved1 ||
        reserved2 || reserved3) {
        lastOutcome.reason = ResultReason(LUMOEBOOK_BAD_ARGUMENTS);
        lastOutcome.record.reason = lastOutcome.reason.c_str();
        return LUMOEBOOK_BAD_ARGUMENTS;
    }
    // What the libraries make once (the parser's tables, the time zone libzip's dates read, ICU's
    // tables) is made before builds on several threads use it.
    static const bool librariesReady =
        (xmlInitParser(), tzset(), lumowriter::PrepareReaderCharacters(), true);
    (void)librariesReady;

    lumowriter::EditionRequest request;
    request.source = source;
    // For example, outputDir "/tmp/out" and outputName "book" give "/tmp/out/book".
    request.outputPath = (std::filesystem::path(outputDir) / outputName).string();
    request.author = Text(author);
    request.title = Text(title);
    request.generator = Text(generator);
    request.identifier = Text(identifier);
    request.proxy = Text(proxy);
    // A null list allows any extension, while a list holding only its terminator allows none.
    request.anyExtension = pageExtensions == nullptr;
    for (const char* const* extension = pageExtensions; extension && *extension; ++extension)
        request.pageExtensions.emplace_back(*extension);
    request.subExpression = Text(subExpression);
    request.options = options;
    request.levels = levels;
    // The build object must outlive BuildEdition, because request.stop points at its flag. Leaving
    // scope then deregisters the flag.
    const RunningBuild build;
    request.stop = build.Flag();

    lumowriter::EditionCallbacks callbacks;
    if (progress)
        callbacks.progress = [=](int range, int position, const std::string& statusText) {
            // The status pointer is valid only during this callback, since it points into
            // statusText.
            const LumoEBookProgress record{range, position, statusText.c_str()};
            progress(&record, context);
        };
    if (status) callbacks.status = [=](const std::string& line) { status(line.c_str(), context); };
    if (credentials)
        callbacks.credentials = [=](const std::string& url, std::string& user,
                                    std::string& password) {
            char* givenUser = nullptr;
            char* givenPassword = nullptr;
            const bool given = credentials(url.c_str(), &givenUser, &givenPassword, context) != 0;
            if (given) {
                user = Text(givenUser);
                password = Text(givenPassword);
            }
            // Both strings are freed even when the prompt returned 0, in case it allocated before
            // cancelling.
            std::free(givenUser);
            std::free(givenPassword);
            return given;
        };

    lumowriter::BuildReport report;
    const int result = lumowriter::BuildEdition(request, callbacks, &report);
    if (result != LUMOEBOOK_OK) {
        std::error_code ignored;
        // Errors are ignored, so a build that failed before creating the file is not an error
        // here.
        std::filesystem::remove(request.outputPath, ignored);
    }
    // Success leaves an empty reason. A failure prefers the build's own reason and falls back to
    // the generic text, which is empty for result codes ResultReason has no case for.
    lastOutcome.reason = result == LUMOEBOOK_OK  ? std::string()
                         : report.reason.empty() ? ResultReason(result)
                                                 : report.reason;
    lastOutcome.record.reason = lastOutcome.reason.c_str();
    lastOutcome.record.changedCharacters = static_cast<long>(report.changedCharacters);
    return result;
}
