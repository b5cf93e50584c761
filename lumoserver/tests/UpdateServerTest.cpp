/*
 * Tests the update server's parts from outside: version comparison, try-count arithmetic, and
 * UpdateServer replies. The replies are built against a temporary folder holding two packed reader
 * software packages and one stray text file. Each reply test builds a software_update request with
 * CYarfOutMessage and hands it to Reply. It then parses the body back with CYarfInMessage to check
 * its scalars and files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "lumoserver/SoftwareVersion.h"
#include "lumoserver/UpdateServer.h"
#include "lumowriter/ReaderSoftware.h"
#include "online/YarfInMessage.h"
#include "online/YarfOutMessage.h"
#include "testing/TempFolderTest.h"

namespace {

TEST(SoftwareVersion, ComparesTheLeadingDottedNumbers) {
    struct Case {
        const char* older;
        const char* newer;
    };
    // "1.9" is older than "1.10" numerically, not as text. "" is older than "000.000" by the
    // empty-list rule, "001.024" pads to a 0 against the 1 of "001.024.1", and "junk" has no
    // numbers at all.
    for (const Case& c : {Case{"001.024-RM-024-R", "001.025-RM-025-R"}, Case{"1.9", "1.10"},
                          Case{"", "000.000"}, Case{"001.024", "001.024.1"}, Case{"junk", "0.1"}}) {
        SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
        EXPECT_TRUE(IsOlderVersion(c.older, c.newer));
        EXPECT_FALSE(IsOlderVersion(c.newer, c.older));
    }
    // Both have leading numbers [1,24], so neither counts as older.
    EXPECT_FALSE(IsOlderVersion("001.024-A", "001.024-B"));
}

// A client's count of 2147483647 was once answered with a negative count.
TEST(NextTryCount, StaysWithinInt) {
    struct Case {
        const char* clientCount;
        int next;
    };
    for (const Case& c :
         {Case{"1", 2}, Case{"2147483646", 2147483647}, Case{"2147483647", 2147483647},
          Case{"99999999999999999999", 2147483647}, Case{"-3", 1}, Case{"x", 1}}) {
        SCOPED_TRACE(c.clientCount);
        EXPECT_EQ(NextTryCount(c.clientCount), c.next);
    }
}

class UpdateServerTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "packages");
        // Packed newest first, so the oldest-first check at the index-0 assertion depends on the
        // catalog's sort.
        for (const char* version : {"001.026-RM-026-R", "001.025-RM-025-R"}) {
            std::string package, error;
            ASSERT_TRUE(lumowriter::PackReaderSoftware(
                {{"kernel", lumowriter::SystemImage("kernel " + std::string(version), 1)}}, version,
                package, error));
            Write("packages/reader-" + std::string(version) + ".lx", package);
        }
        // notes.txt names no version, so the catalog holds two packages and logs one line about
        // this file.
        Write("packages/notes.txt", "not a package");
        options.packages = dir / "packages";
        // Port 1 is never dialled; the address is only compared as text.
        options.pageUrl = "http://127.0.0.1:1/finished";
    }

    static std::string Request(const std::string& version, const std::string& count) {
        CYarfOutMessage message;
        message.BeginMessage("software_update");
        // An empty version leaves out lxversion altogether; the first case below shows such a
        // reader is answered with the oldest package.
        if (!version.empty()) message.AddScalar("lxversion", version);
        message.AddScalar("count", count);
        message.EndMessage();
        return message.Detach();
    }

    ServerOptions options;
    std::ostringstream log;
};

TEST_F(UpdateServerTest, HandsOutTheNextNewerPackageThenThePage) {
    UpdateServer server(options, log);
    ASSERT_EQ(server.Catalog().Packages().size(), 2u);
    EXPECT_EQ(server.Catalog().Packages()[0].version, "001.025-RM-025-R");

    struct Case {
        const char* reader;
        const char* handedOut;  // null: the page
    };
    // Each reader steps exactly one package up: none or 001.024 gets 001.025, 001.025 gets
    // 001.026, and 001.026 gets the page.
    for (const Case& c :
         {Case{"", "001.025-RM-025-R"}, Case{"001.024-RM-024-R", "001.025-RM-025-R"},
          Case{"001.025-RM-025-R", "001.026-RM-026-R"}, Case{"001.026-RM-026-R", nullptr}}) {
        SCOPED_TRACE(c.reader);
        const ServerReply reply = server.Reply(Request(c.reader, "3"), "");
        EXPECT_EQ(reply.status, 200);
        CYarfInMessage message;
        message.Parse(reply.body.data(), reply.body.size());
        if (c.handedOut) {
            // The client sent "3", so NextTryCount answers "4".
            EXPECT_EQ(message.GetScalar("count"), "4");
            ASSERT_EQ(message.Files().count("code"), 1u);
            EXPECT_EQ(lumowriter::ReaderSoftwareVersion(message.Files().at("code").bytes),
                      c.handedOut);
            EXPECT_EQ(message.GetScalar("url"), "");
        } else {
            EXPECT_EQ(message.GetScalar("url"), "http://127.0.0.1:1/finished");
            EXPECT_TRUE(message.Files().empty());
        }
    }
    // Only the first request, sent without lxversion, logs count directly after its type line.
    EXPECT_THAT(log.str(), ::testing::HasSubstr("request software_update\ncount=3\n"));
}

TEST_F(UpdateServerTest, TheTestsCasesChangeTheReply) {
    Write("book.lx", "edition bytes");
    // forcedCount 9 replaces the 2 that the client's count of "1" would give.
    options.forcedCount = 9;
    options.errorMessage = "Maintenance tonight";
    options.titleFile = dir / "book.lx";
    {
        UpdateServer server(options, log);
        const ServerReply reply = server.Reply(Request("", "1"), "");
        CYarfInMessage message;
        message.Parse(reply.body.data(), reply.body.size());
        EXPECT_EQ(message.GetScalar("count"), "9");
        EXPECT_EQ(message.GetScalar("error_message"), "Maintenance tonight");
        EXPECT_EQ(message.Files().at("title").bytes, "edition bytes");
    }
    options.onlyUrl = true;
    options.user = "ann";
    options.password = "secret";
    UpdateServer guarded(options, log);
    // A header that differs from Base64 of "ann:secret" is refused with 401 and a request for
    // credentials.
    const ServerReply refused = guarded.Reply(Request("", "1"), "Basic YW5uOndyb25n");
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(refused.askForCredentials);
    const ServerReply page = guarded.Reply(Request("", "1"), "Basic " + Base64("ann:secret"));
    EXPECT_EQ(page.status, 200);
    // With onlyUrl the reply carries the url scalar and no count, even for a reader with no
    // version.
    EXPECT_THAT(page.body, ::testing::HasSubstr("s|url|8s|http://127.0.0.1:1/finished\n"));
    EXPECT_THAT(page.body, ::testing::Not(::testing::HasSubstr("s|count|")));

    // The options from earlier cases are still set. notYarf takes precedence over onlyUrl, giving
    // an HTML body.
    options.notYarf = true;
    UpdateServer broken(options, log);
    EXPECT_EQ(broken.Reply(Request("", "1"), "Basic " + Base64("ann:secret")).contentType,
              "text/html");
}

}  // namespace
