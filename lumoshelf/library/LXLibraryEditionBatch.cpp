// Many documents into editions at once: built on every processor, added on the caller's thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "library/EditionInterfaces.h"
#include "library/EditionJob.h"
#include "library/LXCard.h"
#include "library/LXCardErrors.h"
#include "library/LXLibraryDoc.h"
#include "library/ScopedFlag.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"

namespace fs = std::filesystem;

namespace {

// Upper bound on builder threads, whatever the processor count.
constexpr unsigned kMostBuilders = 4;
// TakeBuilt waits at most this long, so the caller's loop checks the stop button and redraws
// progress at least every 50 ms.
constexpr auto kProgressTick = std::chrono::milliseconds(50);

// The builds of a batch, shared by the builder threads and the thread that adds their editions.
class BatchBuilds {
public:
    // results_ has one slot per source, so each builder writes only the slot of the index it drew.
    BatchBuilds(size_t count, MakeLumoEBookFunction make, EditionOutcomeFunction outcome)
        : results_(count), make_(make), outcome_(outcome) {}

    // Runs on a builder thread: builds documents until none is left or the batch is stopped.
    // Nothing escapes it: a builder's failure is its document's result.
    void Build(const std::vector<std::string>& sources, const std::vector<std::string>& outputs,
               const std::string& folder, const std::string& generator,
               const std::vector<std::string>& identifiers) {
        for (;;) {
            // The atomic increment gives each index to exactly one thread; an index past the end,
            // or a stop, ends the thread, which then counts itself out of running_ under the
            // mutex.
            const size_t index = next_++;
            if (index >= sources.size() || stopped_) {
                std::lock_guard<std::mutex> lock(mutex_);
                --running_;
                ready_.notify_one();
                return;
            }
            std::string reason;
            int result = LUMOEBOOK_BAD_ARGUMENTS;
            long changed = 0;
            try {
                // Empty author, title, proxy and options and no callbacks: batch documents get no
                // dialogs and no credentials.
                result =
                    make_(sources[index].c_str(), nullptr, nullptr, nullptr, outputs[index].c_str(),
                          "", "", generator.c_str(), identifiers[index].c_str(), folder.c_str(), "",
                          nullptr, "", 0, 0, nullptr, nullptr, nullptr, nullptr);
                const LumoEBookOutcome* outcome = outcome_ ? outcome_() : nullptr;
                if (outcome && outcome->reason) reason = outcome->reason;
                if (outcome) changed = outcome->changedCharacters;
            } catch (...) {
                result = LUMOEBOOK_BAD_ARGUMENTS;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            results_[index] = {result, reason, changed};
            done_.push_back(index);
            ready_.notify_one();
        }
    }
    // Must come before the threads start: each ending thread decrements running_, and an unset
    // count would wrap below zero.
    void Started(unsigned builders) { running_ = builders; }
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }

    struct Built {
        int result = -1;
        std::string reason;
        long changed = 0;
    };
    // The documents built since the last call; waits a tick when there are none yet. over is
    // set when every builder has ended and nothing more will come.
    std::vector<std::pair<size_t, Built>> TakeBuilt(bool& over) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_for(lock, kProgressTick, [this] { return !done_.empty() || running_ == 0; });
        std::vector<std::pair<size_t, Built>> built;
        for (const size_t index : done_) built.emplace_back(index, results_[index]);
        done_.clear();
        over = running_ == 0;
        return built;
    }

private:
    std::vector<Built> results_;
    MakeLumoEBookFunction make_;
    EditionOutcomeFunction outcome_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<size_t> done_;
    unsigned running_ = 0;
};

}  // namespace

// Without notify the built titles are added but neither saved nor shown here.
std::vector<EditionResult> CLXLibraryDoc::MakeEditions(const std::vector<std::string>& sources,
                                                       bool notify) {
    std::vector<EditionResult> results = BuildBatch(sources);
    if (notify) {
        // The views show the new titles before a failed save is told.
        ui_.UpdateAllViews(HINT_REBUILD, nullptr);
        Save();
        ReportBatch(results);
    }
    return results;
}

// An empty batch returns at once without touching the folder. If a build is running, there is no
// converter or the folder fails, every source gets the general failure text and nothing is built.
std::vector<EditionResult> CLXLibraryDoc::BuildBatch(const std::vector<std::string>& sources) {
    std::vector<EditionResult> results(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) results[i].source = sources[i];
    std::string folder;
    if (sources.empty()) return results;
    if (buildBusy_ || !converter_ || !PrepareWorkFolder(folder)) {
        for (EditionResult& result : results) result.reason = MessageText(ids::kCreateTitleFailed);
        return results;
    }
    ScopedFlag busy(buildBusy_);

    std::uint32_t counter = 0;
    settings_.ReadNumber("SelfPublishing", "Counter", counter);
    std::vector<std::string> urls, names, identifiers;
    std::error_code error;
    const std::string base = fs::current_path(error).string();
    for (size_t i = 0; i < sources.size(); ++i) {
        urls.push_back(EditionSourceUrl(sources[i], base));
        // Consecutive names from one counter: counter 7 with three sources gives
        // EditionOutputName(7), (8) and (9), and the counter is stored as 10 even when some fail.
        names.push_back(EditionOutputName(counter + static_cast<std::uint32_t>(i)));
        identifiers.push_back(NewCategoryId());
    }
    const std::string generator = "lumoshelf " + productVersion_;

    std::unique_ptr<IEditionProgress> progress =
        editionUi_ ? editionUi_->OpenBuildProgress() : nullptr;
    if (progress) progress->SetText(LXString(ids::kMakingEditions));
    BatchBuilds builds(sources.size(), converter_, converterOutcome_);
    // hardware_concurrency can be 0, and clamp then gives 1; 8 processors and 3 sources give 3, 2
    // processors and 10 sources give 2. The upper bound is at least 1 because empty batches
    // returned earlier.
    const unsigned builders =
        std::clamp(std::thread::hardware_concurrency(), 1u,
                   std::min(kMostBuilders, static_cast<unsigned>(sources.size())));
    builds.Started(builders);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < builders; ++i)
        threads.emplace_back([&] { builds.Build(urls, names, folder, generator, identifiers); });

    size_t finished = 0;
    // Every edition is added on this thread, as builders finish, never on a builder thread.
    for (bool over = false; !over;) {
        // Asked once: Stop keeps builders from drawing new documents, and stopConverter_ asks the
        // running builds to end.
        if (progress && progress->StopRequested() && !builds.Stopped()) {
            builds.Stop();
            if (stopConverter_) stopConverter_();
        }
        for (const auto& [index, build] : builds.TakeBuilt(over)) {
            ++finished;
            TakeBuiltEdition((fs::path(folder) / names[index]).string(), build.result, build.reason,
                             results[index]);
            results[index].stopped = build.result == LUMOEBOOK_STOPPED;
            results[index].changedCharacters = build.changed;
            if (progress) progress->SetStatusText(EditionSourceName(urls[index]));
        }
        if (progress)
            progress->ShowPosition(static_cast<int>(sources.size()), static_cast<int>(finished));
    }
    // Each builder has already counted itself out once over is set, so the joins do not wait long.
    for (std::thread& thread : threads) thread.join();
    // A failed or refused source always has a reason by now; only a source no builder drew has
    // neither, and it is marked stopped.
    for (EditionResult& result : results) {
        if (result.added || !result.reason.empty()) continue;
        result.stopped = true;
        result.reason = LXString(ids::kBatchStopped);
    }
    settings_.WriteNumber(counter + static_cast<std::uint32_t>(sources.size()), "SelfPublishing",
                          "Counter");
    return results;
}

// lastAddedIndex_ is reset so that an index from an earlier add is never used for storedPath. When
// the add fails, the edition is read once more to give its card error as the reason; the built
// file is removed either way.
void CLXLibraryDoc::TakeBuiltEdition(const std::string& output, int built,
                                     const std::string& reason, EditionResult& result) {
    if (built == LUMOEBOOK_OK) {
        lastAddedIndex_ = -1;
        result.added = AddTitleFromFile(output, false) == 1;
        if (result.added && lastAddedIndex_ >= 0)
            result.storedPath = CardAt(lastAddedIndex_).storedPath;
        if (!result.added) {
            CLXCard card;
            card.ReadFromEdition(output);
            result.reason = card.lastError == CARD_OK ? MessageText(ids::kAddTitleFailed)
                                                      : MessageForCardError(card).text;
        }
    } else {
        result.reason = reason.empty() ? MessageText(ids::kCreateTitleFailed) : reason;
    }
    std::error_code error;
    fs::remove(output, error);
}

// Stopped sources are counted, not listed as failures. Only the first ten failures are named: with
// 13 failures, ten are listed and the remaining 3 are counted. Nothing is shown when every source
// was added and no character was changed.
void CLXLibraryDoc::ReportBatch(const std::vector<EditionResult>& results) {
    constexpr size_t kFailuresListed = 10;
    size_t added = 0, stopped = 0, failed = 0;
    long changed = 0;
    std::string failures;
    for (const EditionResult& result : results) {
        added += result.added ? 1 : 0;
        changed += result.changedCharacters;
        if (result.added) continue;
        if (result.stopped) {
            ++stopped;
        } else if (++failed <= kFailuresListed) {
            failures += "\n\n" + EditionSourceName(result.source) + ": " + result.reason;
        }
    }
    if (failed == 0 && stopped == 0 && changed == 0) return;
    std::string text = FilledText(LXString(ids::kDocumentsConverted, results.size()),
                                  {std::to_string(added), std::to_string(results.size())});
    if (stopped > 0)
        text += " " +
                FilledText(LXString(ids::kBatchStoppedBefore, stopped), {std::to_string(stopped)});
    if (changed > 0)
        text += " " + FilledText(LXString(ids::kCharactersTransliterated, changed),
                                 {std::to_string(changed)});
    if (failed > 0) text += "\n\n" + LXString(ids::kDocumentsNotConverted) + failures;
    if (failed > kFailuresListed)
        text += "\n\n" + FilledText(LXString(ids::kMoreFailures, failed - kFailuresListed),
                                    {std::to_string(failed - kFailuresListed)});
    ui_.ShowMessage(
        LXString(ids::kCreateTitleCaption), text,
        failed == 0 ? ILXLibraryUI::Icon::Information : ILXLibraryUI::Icon::Exclamation);
}
