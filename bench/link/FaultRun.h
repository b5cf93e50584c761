#pragma once

// What the two fault benchmarks share: their options and the tally they print.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <string>

#include "lumosim/SimulatorOptions.h"

// How many files each way, how large, and how noisy the line is.
struct FaultRun {
    int files;
    std::size_t maxSize;
    lumosim::SimulatorOptions reader;

    void AddOptions(CLI::App& app) {
        app.add_option("--files", files, "Files each way")->capture_default_str();
        app.add_option("--max-size", maxSize, "Largest file size in bytes")->capture_default_str();
        app.add_option("--drop", reader.drop, "Probability that a byte is lost")
            ->capture_default_str();
        app.add_option("--corrupt", reader.corrupt, "Probability that a byte is changed")
            ->capture_default_str();
        app.add_option("--seed", reader.seed, "Seed of the line faults")->capture_default_str();
    }
};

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
