// fault_sweep: every file-system call of every operation that writes the library, its books or
// the settings, failed and cut in turn; prints per operation the points swept and whether all
// held.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "testing/FaultSweep.h"
#include "testing/sweeps/SweepFixture.h"

int main(int argc, char** argv) {
    CLI::App app{"fault_sweep: fails and cuts every file-system call of the library's operations"};
    std::vector<std::string> chosen;
    lumotest::SweepOptions options;
    bool list = false;
    app.add_option("--operation", chosen, "Sweep only this operation (repeatable)");
    std::string shard;
    app.add_option("--shard", shard, "Sweep the K-th of N shares of the operations (K/N)");
    app.add_flag("--night", options.night,
                 "The long sweep: every errno that fits a call, short writes, larger libraries");
    app.add_flag("--list", list, "List the operations and stop");
    app.add_option("--faults", options.mostReportedFaults,
                   "How many of the points that did not hold are shown per operation");
    std::string prepareIn;
    app.add_option("--prepare", prepareIn,
                   "Make the starting state of the --operation in this (new) folder and stop");
    CLI11_PARSE(app, argc, argv);

    // A library of 40 titles more, every third with markups.
    if (options.night) sweeps::SetMoreTitles(40);
    if (!lumotest::FileCallTracingWorks()) {
        std::cerr << "fault_sweep: file-system calls cannot be traced here (ptrace and seccomp "
                     "filters on x86-64 Linux are needed)\n";
        return 77;
    }
    std::vector<lumotest::SweptOperation> operations;
    // Operations go in group order, library, document, reader, then file; --shard and --list use
    // this order.
    for (auto group : {sweeps::LibraryOperations, sweeps::DocumentOperations,
                       sweeps::ReaderOperations, sweeps::FileOperations})
        for (lumotest::SweptOperation& operation : group()) operations.push_back(operation);

    // Only the first --operation counts here; the folder is made if needed and passed as an
    // absolute path.
    if (!prepareIn.empty()) {
        for (const lumotest::SweptOperation& operation : operations) {
            if (chosen.empty() || operation.name != chosen.front()) continue;
            std::filesystem::create_directories(prepareIn);
            operation.prepare(std::filesystem::absolute(prepareIn));
            return 0;
        }
        std::cerr << "fault_sweep: --prepare needs one --operation (see --list)\n";
        return 2;
    }

    int part = 1, parts = 1;
    // "2/3" gives part 2 of 3 parts; anything that does not read as two numbers with 1 <= K <= N
    // is refused.
    if (!shard.empty() && (std::sscanf(shard.c_str(), "%d/%d", &part, &parts) != 2 || parts < 1 ||
                           part < 1 || part > parts)) {
        std::cerr << "fault_sweep: --shard takes K/N, 1 <= K <= N\n";
        return 2;
    }

    int failed = 0;
    std::size_t swept = 0;
    for (std::size_t index = 0; index < operations.size(); ++index) {
        const lumotest::SweptOperation& operation = operations[index];
        // Part K of N takes the indices whose remainder is K-1: with 3 parts, part 2 takes 1, 4,
        // 7. --list lists only this part as well.
        if (int(index % std::size_t(parts)) != part - 1) continue;
        if (list) {
            std::cout << operation.name << '\n';
            continue;
        }
        // The --operation filter applies only inside the chosen part.
        if (!chosen.empty() &&
            std::find(chosen.begin(), chosen.end(), operation.name) == chosen.end())
            continue;
        ++swept;
        const lumotest::SweepOutcome outcome = lumotest::Sweep(operation, options);
        std::cout << outcome.Summary(operation.name) << std::endl;
        // All faults count toward the exit code, but at most mostReportedFaults of them are
        // printed.
        for (std::size_t i = 0; i < outcome.faults.size() && i < options.mostReportedFaults; ++i)
            std::cout << "  " << outcome.faults[i] << '\n';
        if (!outcome.faults.empty()) ++failed;
    }
    // Nothing swept means no operation matched both the part and the names.
    if (!list && swept == 0) {
        std::cerr << "fault_sweep: no such operation (see --list)\n";
        return 2;
    }
    // Exit code 1 when at least one operation had a point that did not hold.
    return failed == 0 ? 0 : 1;
}
