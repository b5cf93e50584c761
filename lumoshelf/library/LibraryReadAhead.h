#pragma once

#include <sys/stat.h>

#include <future>
#include <optional>
#include <string>

#include "library/LibraryFile.h"

// A library file read and parsed on a thread of its own, so that the program can build its window
// meanwhile. What was read is taken only when the file at the path is still the one read: a save
// in between, which always puts a new file in place, leaves it unused.
class LibraryReadAhead {
public:
    struct Outcome {
        bool loaded = false;
        LibraryContents contents;
        std::string error;  // why the file could not be parsed
    };

    void Start(const std::string& path);
    // Waits for the reading. The outcome when it read path and the file now there, as now
    // describes it, is the one it read; else nothing, and the caller reads the file itself.
    std::optional<Outcome> Take(const std::string& path, const struct stat& now);

private:
    struct Reading {
        bool read = false;  // the whole file, and the same file from start to end
        struct stat file {};
        Outcome outcome;
    };

    std::string path_;
    std::future<Reading> reading_;
};
