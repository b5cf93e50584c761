/*
 * Tests that ProgressCounter turns each report into status, percentage and job-total texts. A
 * report is given as file total, bytes done, file index, file count and job size, with a time
 * point. The counter adds up the bytes of finished files across the job and works out a speed from
 * the time between reports of the same file. Zero sizes count as unknown.
 */
#include <gtest/gtest.h>

#include "transfers/ProgressCounter.h"

namespace {

using namespace std::chrono_literals;
using lumo::ProgressCounter;
using lumo::ProgressReport;

TEST(ProgressCounterTest, CountsTheJobAcrossFilesWithRatesAndPercentages) {
    ProgressCounter counter;
    const auto start = ProgressCounter::Clock::time_point{} + 1h;
    // Three files of 4096, 1000 and 2048 bytes.
    const std::uint32_t jobSize = 4096 + 1000 + 2048;

    auto texts = counter.Report({4096, 2048, 0, 3, jobSize}, start);
    EXPECT_EQ(texts.status, "2048 of 4096, speed not yet known");
    EXPECT_EQ(texts.filePercent, 50);
    // With 2048 of 7144 bytes done, the job is at 2048 * 100 / 7144 = 28 percent.
    EXPECT_EQ(texts.jobPercent, 2048 * 100 / 7144);
    EXPECT_EQ(texts.total, "2048 of 7144 bytes, file 1 of 3");

    texts = counter.Report({4096, 4096, 0, 3, jobSize}, start + 500ms);
    // 2048 more bytes in 500 ms is 4096 bytes a second, shown as 4KB/sec.
    EXPECT_EQ(texts.status, "4096 of 4096 at 4KB/sec");
    EXPECT_EQ(texts.filePercent, 100);

    texts = counter.Report({1000, 1000, 1, 3, jobSize}, start + 1000ms);
    // A new file index starts the speed over, and the job total adds the first file's 4096 to this
    // file's 1000, giving 5096.
    EXPECT_EQ(texts.status, "1000 of 1000, speed not yet known");
    EXPECT_EQ(texts.total, "5096 of 7144 bytes, file 2 of 3");

    counter.Report({2048, 1024, 2, 3, jobSize}, start + 1200ms);
    texts = counter.Report({2048, 2048, 2, 3, jobSize}, start + 1250ms);
    EXPECT_EQ(texts.status, "2048 of 2048, speed not yet known");  // reports 50 ms apart
    EXPECT_EQ(texts.jobPercent, 100);
    EXPECT_EQ(texts.total, "7144 of 7144 bytes, file 3 of 3");
}

TEST(ProgressCounterTest, UnknownFileAndJobSizes) {
    ProgressCounter counter;
    const auto texts = counter.Report({0, 300, 0, 1, 0}, ProgressCounter::Clock::now());
    EXPECT_EQ(texts.status, "300 of (unknown), speed not yet known");
    EXPECT_FALSE(texts.filePercent.has_value());
    EXPECT_FALSE(texts.jobPercent.has_value());
    EXPECT_EQ(texts.total, "300 of (unknown) bytes, file 1 of 1");
}

// A copy home is sized by the reader's list, which leaves out its markups and may be wrong.
TEST(ProgressCounterTest, AJobThatBringsMoreThanItsSizeStopsAtAHundredPercent) {
    ProgressCounter counter;
    const auto now = ProgressCounter::Clock::now();
    // 1000 bytes done of a 1000-byte job is 100 percent.
    auto texts = counter.Report({1000, 1000, 0, 2, 1000}, now);
    EXPECT_EQ(texts.jobPercent, 100);
    EXPECT_EQ(texts.total, "1000 of 1000 bytes, file 1 of 2");
    // The second file brings 300 more than the job's size. The total grows to 1300 of 1300, and
    // the percentage stays at 100 instead of reaching 130.
    texts = counter.Report({0, 300, 1, 2, 1000}, now + 1s);
    EXPECT_EQ(texts.jobPercent, 100);
    EXPECT_EQ(texts.total, "1300 of 1300 bytes, file 2 of 2");
}

TEST(ProgressCounterTest, ResetStartsANewJob) {
    ProgressCounter counter;
    const auto now = ProgressCounter::Clock::now();
    counter.Report({100, 100, 0, 1, 100}, now);
    // After Reset, the earlier 100 bytes are not counted and the time of the earlier report gives
    // no speed, so the next report shows 40 and no speed.
    counter.Reset();
    const auto texts = counter.Report({100, 40, 0, 1, 100}, now + 1s);
    EXPECT_EQ(texts.total, "40 of 100 bytes, file 1 of 1");
    EXPECT_EQ(texts.status, "40 of 100, speed not yet known");
}

}  // namespace
