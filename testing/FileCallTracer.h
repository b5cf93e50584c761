#pragma once

// Counts the file-system calls of a piece of work, and fails or cuts one of them.
//
// The work runs in a child process under ptrace, behind a seccomp filter that stops it at every
// open, write, pwrite, fsync, fdatasync, rename, renameat2, link, unlink, mkdir, ftruncate, close,
// copy_file_range (and their relatives: openat, writev, renameat, linkat, unlinkat, rmdir,
// mkdirat, truncate, sendfile, symlink, fallocate). The kernel stops the call whoever makes it:
// our code, Qt, the C++ and C libraries (whose own internal calls an LD_PRELOAD cannot see),
// FreeType, libxml2, any thread and any child process.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumotest {

enum class FileCallKind {
    Open,
    Write,
    Pwrite,
    Fsync,
    Fdatasync,
    Rename,
    Renameat2,
    Link,
    Unlink,
    Mkdir,
    Ftruncate,
    Close,
    CopyFileRange,
    Sendfile,
    Symlink,
    Fallocate,
};
std::string_view NameOf(FileCallKind kind);

struct FileCall {
    FileCallKind kind = FileCallKind::Open;
    std::string path;       // the file or folder it acts on; for rename and link the source
    std::string otherPath;  // the target of a rename, link or symbolic link
    bool changes = false;   // it writes, makes, moves or removes something
    bool creates = false;   // an open that may make the file
};

struct Injection {
    enum class Action {
        None,
        Fail,        // the call returns error without doing anything (close: after closing)
        ShortWrite,  // a write or pwrite of more than one byte writes half of it
        Kill,        // the process is killed before the call runs; the page cache survives
        PowerCut,    // killed before the call runs, and what was not on disk yet is lost
    };
    Action action = Action::None;
    std::size_t at = 0;  // the call, counted from 1; a power cut one past the last call comes
                         // after the work ended
    int error = 0;
};

struct TraceOptions {
    // Calls on paths in these folders are not counted (a simulated reader's flash, say). The
    // system's libraries and the kernel's own file systems never are.
    std::vector<std::string> ignoredFolders;
    // The folder whose files a power cut puts back as they were last on disk; required for a
    // power cut, and it must hold every file the work changes.
    std::string powerCutFolder;
};

struct TracedRun {
    std::vector<FileCall> calls;  // the counted calls, in order, up to the injected one
    bool injected = false;        // the injection's call came
    bool cut = false;             // the process was ended at that call
    int exitCode = -1;            // when it exited by itself
    int signal = 0;               // when a signal ended it
    std::string output;           // what it wrote to its standard output and error
};

// Runs body in a child process, which calls BeginCountingFileCalls() where the work to count
// starts (what comes before is set-up); body's result is the child's exit code. The child's
// standard output and error are collected in the run's output.
TracedRun TraceFunction(const std::function<int()>& body, const Injection& injection,
                        const TraceOptions& options = {});

// Runs a program; every call from its start on is counted but those that load its libraries.
TracedRun TraceProgram(const std::vector<std::string>& argv, const Injection& injection,
                       const TraceOptions& options = {});

// In a child of TraceFunction: the calls from here on are counted, in every thread.
void BeginCountingFileCalls();

// True where the tracer works: x86-64 Linux with ptrace and seccomp filters allowed.
bool FileCallTracingWorks();

}  // namespace lumotest
