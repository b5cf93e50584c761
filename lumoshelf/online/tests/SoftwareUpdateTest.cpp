// The software update's steps against lumoserver, with a runner whose sends reach the reader at
// once: how the update goes on and how it ends, whatever the server says.
#include <gmock/gmock.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "OnlineFixture.h"
#include "online/SoftwareUpdate.h"

using ::testing::HasSubstr;

namespace {

// Runs the update on the test's thread, as the window and lumoctl run it on theirs: what the
// request thread reports is queued and handled here, in order.
class QueuedUpdate : public RecordingEvents, public CSoftwareUpdate::Runner {
public:
    QueuedUpdate(const CLXSettingsStore& settings, std::optional<ReaderDescription> reader)
        : reader_(std::move(reader)), update_(settings, *this, nullptr, *this, "9.9.9") {}

    // Runs until nothing more is to come; false when that took too long.
    bool Run() {
        if (!update_.Begin()) return true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, std::chrono::milliseconds(50),
                                  [this] { return !queue_.empty(); });
                if (!queue_.empty()) {
                    next = std::move(queue_.front());
                    queue_.pop_front();
                }
            }
            if (next) {
                next();
            } else if (!update_.IsRequestRunning()) {
                return true;
            }
        }
        return false;
    }

    void UpdateCount(int count) override {
        RecordingEvents::UpdateCount(count);
        Queue([this, count] { update_.OnCount(count); });
    }
    void UpdateFile(const std::string& path) override {
        RecordingEvents::UpdateFile(path);
        Queue([this, path] { update_.OnFile(path); });
    }
    void OpenUrl(const std::string& url) override {
        RecordingEvents::OpenUrl(url);
        Queue([this] { update_.OnUrl(); });
    }

    void AppendLog(const std::string& text) override { log += text; }
    std::optional<ReaderDescription> Reader() override { return reader_; }
    // A send takes a while: the request that brought the file has ended before it is over.
    void SendToReader(const std::string&) override {
        ++sent;
        Queue([this] {
            while (update_.IsRequestRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            update_.OnSendDone(true);
        });
    }
    void ScheduleStep() override {
        Queue([this] { update_.Step(); });
    }

    const CSoftwareUpdate& Update() const { return update_; }
    std::string log;
    int sent = 0;

private:
    void Queue(std::function<void()> event) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
        changed_.notify_one();
    }

    std::optional<ReaderDescription> reader_;
    CSoftwareUpdate update_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
};

using SoftwareUpdateTest = OnlineFixture;

// A server that answered every request with count 1 and a package once kept the update, and the
// flashing of the reader, going until the program was killed.
TEST_F(SoftwareUpdateTest, AServersCountCannotKeepTheUpdateGoing) {
    Write("packages/reader.lx", Package("001.025-RM-025-R"));
    struct Case {
        const char* count;
        int packages;   // sent to the reader before the update gives up
        int lastCount;  // in "Exceeded max number of tries (%d)"
    };
    for (const Case& c :
         {Case{"1", 8, 9}, Case{"-5", 8, 9}, Case{"9", 1, 9}, Case{"2147483647", 1, 2147483647}}) {
        SCOPED_TRACE(c.count);
        StartServer({std::string("--stuck-count=") + c.count});
        QueuedUpdate update(*settings, std::nullopt);
        ASSERT_TRUE(update.Run());
        EXPECT_EQ(update.sent, c.packages);
        EXPECT_TRUE(update.Update().Stopped());
        EXPECT_THAT(update.log, HasSubstr("Exceeded max number of tries (" +
                                          std::to_string(c.lastCount) + "), giving up\r\n"));
        const std::string log = ServerLog();
        int requests = 0;
        for (std::size_t at = 0;
             (at = log.find("request software_update", at)) != std::string::npos; ++at)
            ++requests;
        EXPECT_EQ(requests, c.packages);
        EXPECT_LE(requests, CSoftwareUpdate::kMostTries + 1);
    }
}

}  // namespace
