#pragma once

// What the two fault benchmarks share: their options, the files they move each way over the
// noisy line, and the tally they print.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lumolink/LumoConnect.h"
#include "lumosim/Simulator.h"
#include "testing/TempFolder.h"

struct FaultTally {
    int intact = 0;
    int wrongContent = 0;
    int retried = 0;  // files a job tried again
    std::map<std::string, int> failures;

    void Print(const char* direction) const {
        std::printf("%-6s intact %d, wrong content %d, tried again %d, failed:", direction, intact,
                    wrongContent, retried);
        if (failures.empty()) std::printf(" none");
        for (const auto& [code, count] : failures) std::printf(" %s %d", code.c_str(), count);
        std::printf("\n");
    }
};

// What one transfer of a run came to.
struct FaultOutcome {
    EB_ERR_STATUS result = EB_ERR_SUCCESS;
    int retried = 0;
};

// How many files each way, how large, and how noisy the line is.
struct FaultRun {
    int files = 0;
    std::size_t maxSize = 0;
    lumosim::SimulatorOptions reader;
    FaultTally sent, fetched;

    void AddOptions(CLI::App& app) {
        app.add_option("--files", files, "Files each way")->capture_default_str();
        app.add_option("--max-size", maxSize, "Largest file size in bytes")->capture_default_str();
        app.add_option("--drop", reader.drop, "Probability that a byte is lost")
            ->capture_default_str();
        app.add_option("--corrupt", reader.corrupt, "Probability that a byte is changed")
            ->capture_default_str();
        app.add_option("--seed", reader.seed, "Seed of the line faults")->capture_default_str();
    }

    // Files of random sizes, sent and fetched in turn between pc and the reader's flash:
    // transfer(send, name, source, target) moves one and tells what came of it.
    template <typename Transfer>
    void Move(const std::filesystem::path& pc, Transfer transfer) {
        std::mt19937 random(static_cast<unsigned>(reader.seed));
        for (int i = 0; i < 2 * files; ++i) {
            const bool send = i % 2 == 0;
            std::vector<uint8_t> content(random() % (maxSize + 1));
            for (auto& byte : content) byte = static_cast<uint8_t>(random());
            const std::string name = "f" + std::to_string(i) + ".bin";
            const auto source = send ? pc / name : reader.flash / name;
            const auto target = send ? reader.flash / name : pc / name;
            lumotest::WriteFile(source, content);
            const FaultOutcome outcome = transfer(send, name, source, target);
            FaultTally& tally = send ? sent : fetched;
            tally.retried += outcome.retried;
            if (outcome.result != EB_ERR_SUCCESS) {
                ++tally.failures[CLumoConnect::GetEbErrMsg(outcome.result)];
            } else if (lumotest::ReadBytes(target) == content) {
                ++tally.intact;
            } else {
                ++tally.wrongContent;
            }
        }
    }

    void Print(const char* what, double seconds, const lumosim::LineStats& line) const {
        std::printf("%d files each way %s, 0 to %zu bytes, drop %g, corrupt %g, %.0f s\n", files,
                    what, maxSize, reader.drop, reader.corrupt, seconds);
        sent.Print("send");
        fetched.Print("fetch");
        std::printf("line: %llu bytes in, %llu out, %llu lost, %llu changed, %llu bad frames\n",
                    (unsigned long long)line.bytesIn, (unsigned long long)line.bytesOut,
                    (unsigned long long)line.dropped, (unsigned long long)line.corrupted,
                    (unsigned long long)line.badFrames);
    }
};
