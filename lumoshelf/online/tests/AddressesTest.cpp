/*
 * Tests how paths are escaped for URLs, how typed addresses are completed and how kernel releases
 * are parsed. It also tests how server URLs, proxy ports and proxy settings are stored in, and
 * read back from, a settings file in a temporary folder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "library/SettingsStore.h"
#include "online/ClientFields.h"
#include "online/ServerSettings.h"
#include "online/WebAddresses.h"
#include "testing/TempFolderTest.h"

namespace {

// The escaped path read back as a URL's query reads it.
std::string Unescaped(const std::string& escaped) {
    // Turns "+" into a space and "%" followed by two hex digits into that byte, so "a%26b+c" reads
    // as "a&b c".
    std::string path;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '+') {
            path += ' ';
        } else if (escaped[i] == '%') {
            path += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += escaped[i];
        }
    }
    return path;
}

TEST(WebAddresses, PathsAreEscapedSoThatTheyComeBackWhole) {
    EXPECT_EQ(EscapePathForUrl("C:\\My Books\\a&b.lx"), "C%3a%5cMy+Books%5ca%26b.lx");
    for (const std::string path : {"/home/ann/C++ Primer.lx",
                                   "/b\xC3\xBC"
                                   "cher/\x01tab\t.lx",
                                   "/a;b?c=d#e%f{g}|h^i~j[k]'l\"m<n>o@p.lx"}) {
        SCOPED_TRACE(path);
        const std::string escaped = EscapePathForUrl(path);
        // None of these separator, whitespace or control characters may be left unescaped.
        EXPECT_EQ(escaped.find_first_of(" /?&=#\t\x01"), std::string::npos) << escaped;
        EXPECT_EQ(Unescaped(escaped), path);
    }
    // The bytes of this name come back unescaped, unlike the tab and control byte above.
    EXPECT_EQ(EscapePathForUrl("b\xC3\xBC"
                               "cher"),
              "b\xC3\xBC"
              "cher");
}

TEST(WebAddresses, TypedTitleAddressesAreCompleted) {
    EXPECT_EQ(CompleteTitleAddress("lumo"), "http://www.lumo.com/");
    EXPECT_EQ(CompleteTitleAddress("books.example/moby"), "http://books.example/moby");
    EXPECT_EQ(CompleteTitleAddress("/local/page"), "http:///local/page");
    EXPECT_EQ(CompleteTitleAddress("https://books.example/"), "https://books.example/");
}

TEST(ClientFields, KernelReleasesGiveTheirMajorAndMinorNumbers) {
    int major = -1, minor = -1;
    KernelVersion("6.1.0-18-amd64", major, minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 1);
    // A release without a minor number gives minor 0.
    KernelVersion("5", major, minor);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 0);
}

class ServerSettingsTest : public lumotest::TempFolderTest {
protected:
    ServerSettingsTest() {
        Write("settings.ini",
              "[Registration]\nHost=default.example\nPort=80\nScript=/lx_orva.cgi\n");
        // The ini file holds the defaults that an empty URL falls back to below.
        settings = std::make_unique<CLXSettingsStore>((dir / "settings.ini").string());
    }
    std::unique_ptr<CLXSettingsStore> settings;
};

TEST_F(ServerSettingsTest, AdvancedSetupSplitsTheUrlItIsGiven) {
    struct Case {
        const char* url;
        const char* stored;  // as ServerAddress shows it; null: refused, nothing stored
    };
    // The port defaults to 80 or 443 by scheme, and an empty URL restores the [Registration]
    // defaults. Another scheme, text that is not a URL, or a port above 65535 is refused.
    const Case cases[] = {
        {"http://updates.example/cgi", "http://updates.example:80/cgi"},
        {"https://updates.example/cgi?x=1&y", "https://updates.example:443/cgi?x=1&y"},
        {"http://updates.example:8080/", "http://updates.example:8080/"},
        {"", "http://default.example:80/lx_orva.cgi"},
        {"ftp://files.example/x", nullptr},
        {"not a url at all", nullptr},
        {"http://updates.example:99999/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case starts from a known address, so a refused URL must leave that address stored.
        ASSERT_TRUE(StoreServerUrl(*settings, "http://before.example:81/b"));
        EXPECT_EQ(StoreServerUrl(*settings, c.url), c.stored != nullptr);
        EXPECT_EQ(ServerAddress(ReadServerSettings(*settings)),
                  c.stored ? c.stored : "http://before.example:81/b");
    }
}

TEST(ProxyPort, OnlyAWholeNumberFrom1To65535OrNothingIsAPort) {
    // Empty text gives 0. Zero itself, a sign, a leading space, trailing letters or a number
    // beyond the range is refused.
    const std::pair<const char*, std::optional<unsigned>> cases[] = {
        {"3128", 3128u},         {"1", 1u},
        {"65535", 65535u},       {"", 0u},
        {"0", std::nullopt},     {"65536", std::nullopt},
        {"70000", std::nullopt}, {"-1", std::nullopt},
        {"lots", std::nullopt},  {"80x", std::nullopt},
        {" 80", std::nullopt},   {"99999999999999999999", std::nullopt}};
    for (const auto& [text, port] : cases) EXPECT_EQ(ProxyPortFromText(text), port) << text;
}

TEST_F(ServerSettingsTest, TheProxyIsStoredAsGiven) {
    StoreProxy(*settings, "proxy.example", 3128, true);
    // The second call replaces every field stored by the first, including turning useProxy off.
    StoreProxy(*settings, "proxy.example", 8080, false);
    const ServerSettings server = ReadServerSettings(*settings);
    EXPECT_EQ(server.proxyHost, "proxy.example");
    EXPECT_EQ(server.proxyPort, 8080u);
    EXPECT_FALSE(server.useProxy);
}

}  // namespace
