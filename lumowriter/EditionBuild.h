#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lumowriter {

// What an edition is built from and where it goes.
struct EditionRequest {
    std::string source;
    std::string outputPath;
    std::string author;
    std::string title;
    std::string generator;
    std::string identifier;
    std::string proxy;
    std::vector<std::string> pageExtensions;
    bool anyExtension = false;
    std::string subExpression;
    unsigned options = 0;
    int levels = 0;
    // How long a page may bring less than a byte a second, and take in all.
    std::chrono::seconds stallLimit{60};
    std::chrono::seconds pageLimit{600};
    // Set from any thread to end the build; it then returns LUMOEBOOK_STOPPED.
    const std::atomic<bool>* stop = nullptr;
};

struct EditionCallbacks {
    std::function<void(int range, int position, const std::string& status)> progress;
    std::function<void(const std::string& text)> status;
    std::function<bool(const std::string& url, std::string& user, std::string& password)>
        credentials;
};

// What a build came to beside its result.
struct BuildReport {
    std::string reason;  // why it failed, as sentences; empty when nothing more can be said
    std::size_t changedCharacters = 0;
};

// Reads the source page (and the linked pages when asked), or the source book, packs them and
// writes the edition. Returns a LUMOEBOOK_ result; nothing is left at outputPath unless the
// result is 0.
int BuildEdition(const EditionRequest& request, const EditionCallbacks& callbacks,
                 BuildReport* report = nullptr);

// The title and author that a fetched source gives itself; false when it is no document.
bool DescribeSource(const std::string& bytes, const std::string& contentType,
                    const std::string& name, std::string& title, std::string& author);

}  // namespace lumowriter
