/*
 * Tests RunSendJob and RunFetchJob against RecordingLink, which records every transfer and answers
 * from scripts set by each test. Before each attempt, the runner checks the reader and uses the
 * connection that check sets on the job. Editions go as removed temporary copies cut to their
 * header length. Package parts go in firmware mode, which is turned back off afterwards.
 * Unreadable files end a job with 7, a cancel with 17, and a refusal with its own code. Results 13
 * and 11 are tried again once WaitForLink says the link is back, up to three tries a file. Each
 * send job flushes the status cache once.
 */
#include <functional>

#include "testing/EditionBuilder.h"
#include "testing/RecordingWindow.h"
#include "testing/TempFolderTest.h"
#include "transfers/JobRunner.h"

using namespace lumotest;
namespace fs = std::filesystem;

namespace {

// For fetches, bytes holds the local path, and fileType and firmwareMode are 0.
struct SentFile {
    std::string remoteName;
    std::string bytes;  // what the local file held while it was sent
    int fileType;
    std::string description;
    int index;
    int count;
    std::uint32_t context;
    int firmwareMode;
    std::string localPath;
};

// A link that records every transfer and answers from a script.
class RecordingLink : public CLXJobLink {
public:
    // The file is read at send time, so temporary copies can be checked after the runner deletes
    // them. firmwareMode records the link's mode while this file was sent.
    int SendFile(const std::string& localPath, const std::string& remoteName, std::uint8_t option,
                 int fileType, const std::shared_ptr<CLXProgressWindow>&,
                 const std::string& description, int index, int count, std::uint32_t context,
                 unsigned connection) override {
        EXPECT_EQ(option, 1);
        connections.push_back(connection);
        sent.push_back({remoteName, lumotest::ReadFile(localPath), fileType, description, index,
                        count, context, firmwareMode, localPath});
        // onSend gets the running, 1-based count of sends so far, and its result becomes the
        // send's result.
        return onSend ? onSend(sent.size()) : 0;
    }
    int FetchFile(const std::string& remoteName, const std::string& localPath, std::uint8_t,
                  const std::shared_ptr<CLXProgressWindow>&, const std::string& description,
                  int index, int count, std::uint32_t context, unsigned connection) override {
        connections.push_back(connection);
        fetched.push_back({remoteName, localPath, 0, description, index, count, context, 0, {}});
        // Fetches share the onSend script but are counted by their own list.
        return onSend ? onSend(fetched.size()) : 0;
    }
    // Only a successful check sets the job's reader, so changing reader here moves the following
    // attempts to another connection.
    int CheckReader(CLXTransferJob& job) override {
        ++readerChecks;
        const int result = onCheck ? onCheck(job) : 0;
        if (result == 0) job.SetReader(reader);
        return result;
    }
    void FlushStatusCache() override { ++flushes; }
    bool WaitForLink(const CLXTransferJob&, std::chrono::milliseconds) override {
        ++waits;
        return linkComesBack;
    }
    // Returns the mode it replaces; the tests expect 0 once every job is over.
    int SetFirmwareMode(int on) override {
        const int previous = firmwareMode;
        firmwareMode = on;
        return previous;
    }

    std::vector<SentFile> sent;
    std::vector<SentFile> fetched;
    std::function<int(std::size_t)> onSend;
    std::function<int(CLXTransferJob&)> onCheck;
    lumo::ReaderConnection reader{1, "READER"};  // the connection CheckReader gives the job
    std::vector<unsigned> connections;           // of each transfer
    int readerChecks = 0;
    int flushes = 0;
    int firmwareMode = 0;
    int waits = 0;
    bool linkComesBack = true;
};

class JobRunnerTest : public lumotest::TempFolderTest {
protected:
    // The job is kept in a member so onSend scripts can cancel it mid-run.
    int RunSend(const std::vector<fs::path>& files) {
        std::vector<std::string> paths;
        for (const auto& file : files) paths.push_back(file.string());
        job = CLXTransferJob::Send(paths, 1, nullptr);
        return lumo::RunSendJob(link, *job);
    }

    fs::path Edition(const std::string& name, std::vector<Entry> entries, std::size_t padding = 0) {
        EditionBuilder builder;
        builder.entries = std::move(entries);
        builder.trailingPadding = padding;
        builder.WriteTo(dir / name);
        return dir / name;
    }

    fs::path Package(const std::string& name, std::vector<Entry> entries) {
        EditionBuilder builder;
        // The package magic makes the runner treat the file as parts to send, not as one edition.
        builder.magic = kPackageMagic;
        builder.entries = std::move(entries);
        builder.WriteTo(dir / name);
        return dir / name;
    }

    RecordingLink link;
    std::shared_ptr<CLXTransferJob> job;
};

TEST_F(JobRunnerTest, AnEmptyJobOnlyFlushesTheStatusCache) {
    EXPECT_EQ(RunSend({}), 0);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(link.flushes, 1);
}

// Descriptions by kind: a package.opf title gives the title itself, an opf without one gives
// "Title", and an edition with no package.opf gives empty. .LA gives Markups, .LXF gives Font, and
// a __CMDFILE name gives Data. Upper-case extensions match too.
TEST_F(JobRunnerTest, EachFileIsDescribedByItsKind) {
    const auto titled = Edition("moby.lx", {{"package.opf", PackageXml("Moby Dick")}});
    const auto untitled = Edition("plain.LX", {{"package.opf", "<package><metadata/></package>"}});
    const auto noPackage = Edition("bare.lx", {{"info", "Title=x\n", 2}});
    const auto markup = Write("moby.LA", "annotations");
    const auto font = Write("LARGE.LXF", "font bytes");
    const auto command = Write("__CMDFILEtime", "SET TIME\r\n");

    ASSERT_EQ(RunSend({titled, untitled, noPackage, markup, font, command}), 0);
    ASSERT_EQ(link.sent.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"moby.lx", "Moby Dick"}, {"plain.LX", "Title"}, {"bare.lx", ""},
        {"moby.LA", "Markups"},   {"LARGE.LXF", "Font"}, {"__CMDFILEtime", "Data"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(link.sent[i].remoteName, expected[i].first);
        EXPECT_EQ(link.sent[i].description, expected[i].second) << expected[i].first;
        EXPECT_EQ(link.sent[i].index, static_cast<int>(i));
        EXPECT_EQ(link.sent[i].count, 6);
        EXPECT_EQ(link.sent[i].context, lumo::kContextSentFile);
        EXPECT_EQ(link.sent[i].fileType, 0);
    }
    EXPECT_EQ(link.flushes, 1);
}

TEST_F(JobRunnerTest, AnEditionIsSentAsACopyCutToItsHeaderLength) {
    const auto path = Edition("book.lx", {{"info", "Title=A\n", 2}}, 300);
    const std::string whole = lumotest::ReadFile(path);
    ASSERT_EQ(RunSend({path}), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    // The 300 padding bytes are dropped from a copy at another path. The copy is gone after the
    // job, and the original is untouched.
    EXPECT_EQ(link.sent[0].bytes, whole.substr(0, whole.size() - 300));
    EXPECT_NE(fs::path(link.sent[0].localPath), path);
    EXPECT_FALSE(fs::exists(link.sent[0].localPath));
    EXPECT_EQ(lumotest::ReadFile(path), whole);
}

TEST_F(JobRunnerTest, UnreadableFilesEndTheJobWithCode7) {
    const auto good = Write("first.la", "kept on the reader");
    const auto shortEdition = Write("short.lx", std::string(100, 'x'));
    const auto shortImage = Write("image.lff", SystemImage(1, "").substr(0, 50));
    const auto noFirstWord = Write("tiny.ln", "ab");
    // Each bad file sits between two good ones: the first is sent, and the job ends with 7 before
    // the third. The four cases are an edition of 100 bytes, a cut image, a two-byte file and a
    // missing file. The four flushes show one per job, even a failed one.
    for (const auto& bad : {shortEdition, shortImage, noFirstWord, dir / "missing.la"}) {
        link.sent.clear();
        EXPECT_EQ(RunSend({good, bad, good}), 7) << bad;
        EXPECT_EQ(link.sent.size(), 1u) << bad;
    }
    EXPECT_EQ(link.flushes, 4);
}

TEST_F(JobRunnerTest, ASystemImageIsSentUnchanged) {
    const auto image = Write("sys.lff", SystemImage(4, "system"));
    ASSERT_EQ(RunSend({image}), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].bytes, SystemImage(4, "system"));
    // A .lff image is sent from its own path, with no temporary copy.
    EXPECT_EQ(fs::path(link.sent[0].localPath), image);
}

// Only the two .bin parts are sent; "wait" and "readme.info" are not. Index and count number only
// the sent parts, 0 and 1 of 2. Each part's file type comes from its image.
TEST_F(JobRunnerTest, APackageIsSentPartByPartNumberedAmongTheSentParts) {
    const auto package = Package("update.lx", {{"kernel.bin", SystemImage(1, "kernel")},
                                               {"wait", "1"},
                                               {"apps.bin", SystemImage(5, "apps")},
                                               {"readme.info", "text"}});
    ASSERT_EQ(RunSend({package}), 0);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0].remoteName, "kernel.bin");
    EXPECT_EQ(link.sent[0].bytes, SystemImage(1, "kernel"));
    EXPECT_EQ(link.sent[0].fileType, 2);
    EXPECT_EQ(link.sent[1].remoteName, "apps.bin");
    EXPECT_EQ(link.sent[1].fileType, 11);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(link.sent[i].description, "Firmware");
        EXPECT_EQ(link.sent[i].index, i);
        EXPECT_EQ(link.sent[i].count, 2);
        EXPECT_EQ(link.sent[i].firmwareMode, 1);
        EXPECT_FALSE(fs::exists(link.sent[i].localPath));
    }
    EXPECT_EQ(link.firmwareMode, 0);
}

TEST_F(JobRunnerTest, AFailedPackagePartEndsTheJobWithItsCode) {
    const auto package = Package("update.lx", {{"a.bin", SystemImage(1, "a")},
                                               {"b.bin", SystemImage(1, "b")},
                                               {"c.bin", SystemImage(1, "c")}});
    // The second part fails with 8, so the job returns 8, the third part is never sent, and
    // firmware mode still goes back to 0.
    link.onSend = [](std::size_t n) { return n == 2 ? 8 : 0; };
    EXPECT_EQ(RunSend({package}), 8);
    EXPECT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.firmwareMode, 0);

    link.sent.clear();
    link.onSend = nullptr;
    // A part named "../escape" ends the job with 7 before anything is sent or written outside dir.
    const auto damaged = Package("bad.lx", {{"../escape", "x"}});
    EXPECT_EQ(RunSend({damaged}), 7);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(link.firmwareMode, 0);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
}

TEST_F(JobRunnerTest, ACancelBetweenFilesOrPartsStopsTheJob) {
    const auto a = Write("a.la", "annotations a");
    const auto b = Write("b.la", "annotations b");
    // Cancelling during the first send lets that send finish, but nothing after it starts; a
    // package stops the same way between parts.
    link.onSend = [this](std::size_t) {
        job->Cancel();
        return 0;
    };
    EXPECT_EQ(RunSend({a, b}), 17);
    EXPECT_EQ(link.sent.size(), 1u);

    link.sent.clear();
    const auto package = Package("update.lx", {{"a.bin", "aaaa" + std::string(80, 'a')},
                                               {"b.bin", "bbbb" + std::string(80, 'b')}});
    EXPECT_EQ(RunSend({package}), 17);
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.firmwareMode, 0);
}

TEST_F(JobRunnerTest, AFetchJobFetchesEachNameIntoItsPathUntilAFailure) {
    auto fetch = CLXTransferJob::Fetch(
        {"a.la", "b.lh", "c.ln"}, {"/books/r/a.la", "/books/r/b.lh", "/books/r/c.ln"}, 1, nullptr);
    EXPECT_EQ(lumo::RunFetchJob(link, *fetch), 0);
    ASSERT_EQ(link.fetched.size(), 3u);
    EXPECT_EQ(link.fetched[1].remoteName, "b.lh");
    // Each remote name is fetched to the local path at the same index, recorded in bytes here.
    EXPECT_EQ(link.fetched[1].bytes, "/books/r/b.lh");
    EXPECT_EQ(link.fetched[1].description, "Markups");
    EXPECT_EQ(link.fetched[1].index, 1);
    EXPECT_EQ(link.fetched[1].count, 3);
    EXPECT_EQ(link.fetched[1].context, lumo::kContextFetchedMarkup);

    link.fetched.clear();
    link.onSend = [](std::size_t n) { return n == 2 ? 8 : 0; };
    auto failing = CLXTransferJob::Fetch({"a.la", "b.lh"}, {"/x/a.la", "/x/b.lh"}, 1, nullptr);
    // The second fetch fails with 8, so only one counts as succeeded.
    EXPECT_EQ(lumo::RunFetchJob(link, *failing), 8);
    EXPECT_EQ(link.fetched.size(), 2u);
    EXPECT_EQ(failing->SucceededCount(), 1u);
}

// A file that the line fails is sent again once the link is back, at most three times in all;
// files already sent are not sent again, and the window hears of each retry.
TEST_F(JobRunnerTest, FilesThatTheLineFailsAreTriedAgainOnceTheLinkIsBack) {
    const auto a = Write("a.la", "annotations a");
    const auto b = Write("b.la", "annotations b");
    const auto third = Write("c.la", "annotations c");
    struct Case {
        const char* what;
        std::vector<int> results;  // of the sends in turn; 0 after the list
        bool linkComesBack;
        int jobResult;
        std::vector<std::string> sent;
        std::vector<std::string> retries;
    };
    // Traces: in the first case b gets 13, then 13 again, then 0 (past the list), then c goes,
    // with two retries announced. In the second, b's third failure ends the job with that try's
    // 13. In the third, the link never returns after 13, so the job ends 11 after one retry
    // notice. In the last, 8 is never retried.
    const Case cases[] = {
        {"b twice timed out",
         {0, 13, 13},
         true,
         0,
         {"a.la", "b.la", "b.la", "b.la", "c.la"},
         {"b.la 2/3", "b.la 3/3"}},
        {"b lost three times",
         {0, 13, 11, 13},
         true,
         13,
         {"a.la", "b.la", "b.la", "b.la"},
         {"b.la 2/3", "b.la 3/3"}},
        {"the link stays away", {0, 13}, false, 11, {"a.la", "b.la"}, {"b.la 2/3"}},
        {"refused by the reader", {0, 8}, true, 8, {"a.la", "b.la"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link.sent.clear();
        link.linkComesBack = c.linkComesBack;
        // link.sent is cleared per case, so n counts from 1 again; sends past the list succeed.
        link.onSend = [&c](std::size_t n) { return n <= c.results.size() ? c.results[n - 1] : 0; };
        auto window = std::make_shared<RecordingWindow>();
        job = CLXTransferJob::Send({a.string(), b.string(), third.string()}, 1, window);
        EXPECT_EQ(lumo::RunSendJob(link, *job), c.jobResult);
        std::vector<std::string> sent;
        for (const SentFile& file : link.sent) sent.push_back(file.remoteName);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(window->retries, c.retries);
    }

    // A cancel while waiting for the link ends the job as cancelled.
    link.sent.clear();
    // The cancel comes during a send that then fails with 13, so no retry is made and the job ends
    // 17.
    link.onSend = [this](std::size_t n) {
        if (n == 1) job->Cancel();
        return 13;
    };
    job = CLXTransferJob::Send({a.string()}, 1, nullptr);
    EXPECT_EQ(lumo::RunSendJob(link, *job), 17);
    EXPECT_EQ(link.sent.size(), 1u);

    // Fetch jobs too.
    link.fetched.clear();
    // A fetch that fails with 13 is fetched again and succeeds, making two fetches.
    link.onSend = [](std::size_t n) { return n == 1 ? 13 : 0; };
    auto fetch = CLXTransferJob::Fetch({"a.la"}, {"/x/a.la"}, 1, nullptr);
    EXPECT_EQ(lumo::RunFetchJob(link, *fetch), 0);
    EXPECT_EQ(link.fetched.size(), 2u);
}

// Each attempt at a file first asks whether the reader connected is still the job's, and runs
// on the connection that check gave: a file lost with the connection starts again from its
// beginning on the next one, and another reader in the first one's place ends the job before
// anything goes to it.
TEST_F(JobRunnerTest, EveryAttemptIsForTheJobsReaderOnItsPresentConnection) {
    const auto a = Write("a.la", "annotations a");
    const auto b = Write("b.la", "annotations b");
    const auto third = Write("c.la", "annotations c");

    // b is lost with its connection; the reader is back on connection 2.
    link.onSend = [this](std::size_t n) {
        if (n == 2) link.reader = {2, "READER"};
        return n == 2 ? 11 : 0;
    };
    job = CLXTransferJob::Send({a.string(), b.string(), third.string()}, 1, nullptr);
    EXPECT_EQ(lumo::RunSendJob(link, *job), 0);
    std::vector<std::string> sent;
    for (const SentFile& file : link.sent) sent.push_back(file.remoteName);
    EXPECT_EQ(sent, (std::vector<std::string>{"a.la", "b.la", "b.la", "c.la"}));
    EXPECT_EQ(link.connections, (std::vector<unsigned>{1, 1, 2, 2}));
    EXPECT_EQ(link.readerChecks, 4);

    // Another reader is there when b's turn comes: nothing more is sent, and the job says why.
    link.sent.clear();
    link.onSend = nullptr;
    // The check fails once a has gone, so b is never sent and the job returns
    // kOtherReaderConnected.
    link.onCheck = [this](CLXTransferJob&) {
        return link.sent.empty() ? 0 : lumo::kOtherReaderConnected;
    };
    job = CLXTransferJob::Send({a.string(), b.string(), third.string()}, 1, nullptr);
    EXPECT_EQ(lumo::RunSendJob(link, *job), lumo::kOtherReaderConnected);
    EXPECT_EQ(link.sent.size(), 1u);

    // Fetch jobs too.
    link.onCheck = [this](CLXTransferJob&) {
        return link.fetched.empty() ? 0 : lumo::kOtherReaderConnected;
    };
    auto fetch = CLXTransferJob::Fetch({"a.la", "b.la"}, {"/x/a.la", "/x/b.la"}, 1, nullptr);
    EXPECT_EQ(lumo::RunFetchJob(link, *fetch), lumo::kOtherReaderConnected);
    EXPECT_EQ(link.fetched.size(), 1u);
    EXPECT_EQ(fetch->SucceededCount(), 1u);
}

}  // namespace
