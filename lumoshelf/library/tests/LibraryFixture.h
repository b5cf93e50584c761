/*
 * Test doubles and a fixture for tests of the library document. RecordingUI stands in for the
 * window: it keeps every message, question and view update in order and answers questions from a
 * queued script. ScriptedSender records each system-image transfer and returns a result code that
 * the test sets. LibraryTest makes a temporary folder holding lib/Books and points the BookDir
 * setting at it. It also offers helpers that write edition and system-image files into that
 * folder. Tests queue answers and set the sender result before driving the document, then inspect
 * the recorded vectors.
 */
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "EditionFixture.h"
#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "testing/ScopedEnvironment.h"

// Records what the document asks of its window, and answers questions from a script.
class RecordingUI : public ILXLibraryUI {
public:
    // Caption and text are joined with a bar so each message is one comparable string; the icon is
    // dropped.
    void ShowMessage(const std::string& caption, const std::string& text, Icon) override {
        messages.push_back(caption + "|" + text);
    }
    bool AskYesNo(const std::string&, const std::string& text) override {
        questions.push_back(text);
        // Answers are taken front first; once the script runs out, every further question gets no.
        bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
    // Every hint is kept, but a card copy is kept only when one is passed, so hintCards can be
    // shorter than hints.
    void UpdateAllViews(int hint, const CLXCard* card) override {
        hints.push_back(hint);
        if (card) hintCards.push_back(*card);
    }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    std::vector<int> hints;
    std::vector<CLXCard> hintCards;
};

class ScriptedSender : public ISystemImageSender {
public:
    int SendFile(const SystemImageTransfer& transfer) override {
        sent.push_back(transfer);
        return result;
    }
    // Names are built from the code alone (7 gives EB_ERR_7), so a test can check the text a
    // failure reports.
    std::string ResultName(int code) override { return "EB_ERR_" + std::to_string(code); }
    int result = 0;
    std::vector<SystemImageTransfer> sent;
};

// A library folder with a book directory and settings, and a document on it.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Books folder must exist and BookDir must point at it before any test runs.
        std::filesystem::create_directories(folder / "lib/Books");
        settings.WriteString(folder / "lib/Books", "Data Locations", "BookDir");
    }
    std::string LibraryPath() const { return folder / "lib/library.lxl"; }
    std::string Edition(const std::string& name, const std::string& title, const std::string& url,
                        const std::string& genre = "Fiction", const std::string& owner = "alice") {
        return MakeEdition(folder / name, {{"Title", title},
                                           {"Author", "Author of " + title},
                                           {"username", owner},
                                           {"url", url},
                                           {"genre", genre}});
    }
    // 400 zero bytes with the system-image magic at offset 0 and the type byte at offset 66;
    // nothing else is set.
    std::string SystemImage(const std::string& name, unsigned char type) {
        std::string bytes(400, '\0');
        Put32(bytes, 0, kSystemImageMagic);
        bytes[66] = static_cast<char>(type);
        lumotest::WriteFile(folder / name, bytes);
        return folder / name;
    }

    lumotest::TempFolder folder;
    lumotest::PrivateDesktopFolders desktop{folder.Path()};
    CLXSettingsStore settings{folder / "settings.ini"};
    RecordingUI ui;
    ScriptedSender sender;
};
