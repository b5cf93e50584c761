#include "transfers/ProgressCounter.h"

#include <algorithm>
#include <optional>
#include <string>

namespace lumo {
namespace {

constexpr auto kRateInterval = std::chrono::milliseconds(100);

std::string NumberOrUnknown(std::uint64_t number) {
    return number == 0 ? "(unknown)" : std::to_string(number);
}

}  // namespace

void ProgressCounter::Reset() { *this = ProgressCounter{}; }

ProgressTexts ProgressCounter::Report(const ProgressReport& report, Clock::time_point now) {
    const bool sameFile = report.fileIndex == currentFile_;
    if (sameFile) {
        totalDone_ += static_cast<std::uint32_t>(report.fileDone - lastBytes_);
    } else {
        currentFile_ = report.fileIndex;
        totalDone_ += static_cast<std::uint32_t>(report.fileDone);
    }

    // A new file's bytes are not comparable with the previous file's, so its first rate is
    // unknown, as is the job's first.
    std::optional<std::int64_t> rate;
    if (sameFile && lastTime_ && lastBytes_ != 0 && now - *lastTime_ > kRateInterval) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastTime_).count();
        rate = (report.fileDone - lastBytes_) / elapsed;
    }
    lastTime_ = now;
    lastBytes_ = report.fileDone;

    ProgressTexts texts;
    // An unknown rate is said in words: "(unknown)KB/sec" reads as nonsense aloud.
    const std::string sizes =
        std::to_string(report.fileDone) + " of " + NumberOrUnknown(report.fileSize);
    texts.status =
        rate ? sizes + " at " + std::to_string(*rate) + "KB/sec" : sizes + ", speed not yet known";
    if (report.fileSize != 0) {
        texts.filePercent = static_cast<int>(std::int64_t(report.fileDone) * 100 / report.fileSize);
    }
    // A job may bring more than its size said (a fetch's markups are not listed, a reader may
    // list a size too small): it never goes past 100 %, nor "of" less than it has done.
    const std::uint32_t jobSize = report.jobSize == 0 ? 0 : std::max(report.jobSize, totalDone_);
    if (jobSize != 0) {
        texts.jobPercent = static_cast<int>(std::uint64_t(totalDone_) * 100 / jobSize);
    }
    texts.total = std::to_string(totalDone_) + " of " + NumberOrUnknown(jobSize) + " bytes, file " +
                  std::to_string(report.fileIndex + 1) + " of " + std::to_string(report.fileCount);
    return texts;
}

}  // namespace lumo
