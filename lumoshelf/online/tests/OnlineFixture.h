#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RecordingEvents.h"
#include "library/SettingsStore.h"
#include "lumowriter/ReaderSoftware.h"
#include "online/ServerSettings.h"
#include "online/WebRequest.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolderTest.h"

// Answers the credential questions from a script; an empty user refuses.
class ScriptedCredentials : public CLXCredentialPrompt {
public:
    struct Answer {
        std::string user, password;
    };
    bool AskCredentials(bool proxy, const std::string& where, std::string& user,
                        std::string& password, const std::atomic<bool>&) override {
        asked.push_back(std::string(proxy ? "proxy " : "server ") + where);
        if (answers.empty() || answers.front().user.empty()) {
            if (!answers.empty()) answers.pop_front();
            return false;
        }
        user = answers.front().user;
        password = answers.front().password;
        answers.pop_front();
        return true;
    }
    std::deque<Answer> answers;
    std::vector<std::string> asked;
};

// lumoserver on a free loopback port with a folder of packages, and the settings that point at it.
class OnlineFixture : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "packages");
        settings = std::make_unique<CLXSettingsStore>((dir / "settings.ini").string());
    }

    static std::string Package(const std::string& version) {
        std::string package, error;
        lumowriter::PackReaderSoftware(
            {{"kernel", lumowriter::SystemImage("kernel " + version, 1)}}, version, package, error);
        return package;
    }

    // Starts lumoserver with these options and makes it the server in use; its script's URL.
    std::string StartServer(std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {LUMOSERVER_PATH, "--packages",
                                         (dir / "packages").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        server = std::make_unique<lumotest::ChildProcess>(argv);
        const std::string first = server->ReadLine();
        const std::string url = first.substr(first.rfind(' ') + 1);
        EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << first;
        EXPECT_TRUE(StoreServerUrl(*settings, url));
        return url;
    }

    // The server's output from now on, as far as it came within the time.
    std::string ServerLog() {
        std::string log;
        for (std::string line; !(line = server->ReadLine(std::chrono::milliseconds(300))).empty();)
            log += line + "\n";
        return log;
    }

    std::unique_ptr<CLXSettingsStore> settings;
    std::unique_ptr<lumotest::ChildProcess> server;
    RecordingEvents events;
    ScriptedCredentials credentials;
};
