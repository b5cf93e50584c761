/*
 * Runs a body in a forked child under ptrace, with a seccomp filter that stops the child at each
 * file-system call, records the calls that touch counted paths, and at the injection's chosen call
 * fails it, shortens a write, or kills the child. Trace forks through StartChild, whose child
 * stops itself so that Tracer::Run can set its ptrace options first; Run then sends seccomp stops
 * to OnCall and syscall-exit stops to OnReturn. A call is followed to its return only when a close
 * must fail afterwards or a power-cut journal must learn the change, with per-task state kept in
 * entered_ and pending_. BeforeChange and AfterChange feed that journal, which is cut when the run
 * ends. The child's output goes to a memory file that is read back once the run is over.
 */
#include "testing/FileCallTracer.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "testing/PowerCutJournal.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace lumotest {

std::string_view NameOf(FileCallKind kind) {
    // Indexed by the kind's underlying value, so the names are in the order of the kinds' values.
    static constexpr std::array<std::string_view, 16> kNames = {
        "open",    "write",    "pwrite", "fsync",     "fdatasync", "rename",          "renameat2",
        "link",    "unlink",   "mkdir",  "ftruncate", "close",     "copy_file_range", "sendfile",
        "symlink", "fallocate"};
    return kNames[static_cast<std::size_t>(kind)];
}

#if defined(__x86_64__)

namespace {

// A run that takes longer than this is stuck: it is killed and reported.
constexpr auto kLongestRun = std::chrono::seconds(60);

struct Traced {
    long number;
    FileCallKind kind;
};
// Several system calls share one kind (openat2 and creat are both Open, rmdir counts as Unlink,
// truncate as Ftruncate); Decode and BeforeChange tell them apart by the number.
constexpr Traced kTracedCalls[] = {
    {SYS_open, FileCallKind::Open},
    {SYS_openat, FileCallKind::Open},
    {SYS_openat2, FileCallKind::Open},
    {SYS_creat, FileCallKind::Open},
    {SYS_write, FileCallKind::Write},
    {SYS_writev, FileCallKind::Write},
    {SYS_pwrite64, FileCallKind::Pwrite},
    {SYS_pwritev, FileCallKind::Pwrite},
    {SYS_pwritev2, FileCallKind::Pwrite},
    {SYS_fsync, FileCallKind::Fsync},
    {SYS_fdatasync, FileCallKind::Fdatasync},
    {SYS_rename, FileCallKind::Rename},
    {SYS_renameat, FileCallKind::Rename},
    {SYS_renameat2, FileCallKind::Renameat2},
    {SYS_link, FileCallKind::Link},
    {SYS_linkat, FileCallKind::Link},
    {SYS_unlink, FileCallKind::Unlink},
    {SYS_unlinkat, FileCallKind::Unlink},
    {SYS_rmdir, FileCallKind::Unlink},
    {SYS_mkdir, FileCallKind::Mkdir},
    {SYS_mkdirat, FileCallKind::Mkdir},
    {SYS_ftruncate, FileCallKind::Ftruncate},
    {SYS_truncate, FileCallKind::Ftruncate},
    {SYS_close, FileCallKind::Close},
    {SYS_copy_file_range, FileCallKind::CopyFileRange},
    {SYS_sendfile, FileCallKind::Sendfile},
    {SYS_symlink, FileCallKind::Symlink},
    {SYS_symlinkat, FileCallKind::Symlink},
    {SYS_fallocate, FileCallKind::Fallocate},
};

// Every traced call stops for the tracer; everything else runs.
void InstallFilter(unsigned flags) {
    // Calls from another architecture are allowed untraced: on an x86-64 match the jump skips the
    // allow, otherwise execution falls into it. The last statement loads the call number for the
    // checks below.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const Traced& call : kTracedCalls) {
        // A match falls through to the trace return below; a mismatch skips over it to the next
        // entry's check.
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call.number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    }
    // Any call not in the table runs without a stop.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without no_new_privs an unprivileged process may not install a filter; the child exits with
    // 125 when either step fails.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter) != 0) {
        std::perror("file call tracing: seccomp");
        ::_exit(125);
    }
}

// Linear search; nullopt for every number not in the table.
std::optional<FileCallKind> KindOf(long number) {
    for (const Traced& call : kTracedCalls)
        if (call.number == number) return call.kind;
    return std::nullopt;
}

// Matches whole path components only: "/dev/shm/x" is under "/dev", "/devices" is not. A folder
// ending in '/' accepts any continuation, and an empty folder matches nothing.
bool IsUnder(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

// An empty result stands for any link that cannot be read.
std::string ReadLink(const std::string& path) {
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    return error ? std::string() : target.string();
}

// A shared object the loader maps: opening it is the program starting, not its work.
bool IsLibrary(const std::string& path) {
    if (path == "/etc/ld.so.cache") return true;
    const std::string name = fs::path(path).filename().string();
    // Takes the first ".so" in the name and allows only dots and digits after it: "libc.so.6" and
    // "libm.so" pass, "x.sock" fails on the 'c'.
    const std::size_t so = name.find(".so");
    if (so == std::string::npos) return false;
    for (std::size_t i = so + 3; i < name.size(); ++i)
        if (name[i] != '.' && (name[i] < '0' || name[i] > '9')) return false;
    return true;
}

class Tracer {
public:
    Tracer(pid_t child, const Injection& injection, const TraceOptions& options)
        : child_(child), injection_(injection), options_(options) {
        // The journal exists only for a power cut, and its presence is what switches on the before
        // and after tracking in OnCall, BeforeChange and AfterChange.
        if (injection.action == Injection::Action::PowerCut) {
            if (options.powerCutFolder.empty())
                throw std::invalid_argument("a power cut needs the folder it cuts");
            journal_ = std::make_unique<PowerCutJournal>(options.powerCutFolder);
        }
    }

    TracedRun Run();

private:
    struct Registers {
        user_regs_struct regs{};
        // The x86-64 system-call argument registers, in argument order; n is 0 to 5.
        long Arg(int n) const {
            const unsigned long long args[] = {regs.rdi, regs.rsi, regs.rdx,
                                               regs.r10, regs.r8,  regs.r9};
            return static_cast<long>(args[n]);
        }
    };
    // What a call that runs on needs once it has returned.
    struct Pending {
        // Set only for an injected failure of close: the call runs, and OnReturn replaces its
        // result afterwards.
        std::optional<int> failWith;  // a close that fails after it closed
        FileCall call;
        long openFlags = 0;
        // Built in BeforeChange from argument 0; fsync and fdatasync are reported to the journal
        // through it.
        std::string fdAccess;  // /proc/TID/fd/N of the call's file descriptor
        // What KeepAside returned for a file about to be removed or replaced; it is handed back to
        // the journal by Removed, Renamed or Forget.
        std::string keptAside;
        // An open that makes a new file: O_TMPFILE, or nothing at the path when the call was
        // entered.
        bool willMake = false;
        bool folderRemoved = false;
    };

    void OnCall(pid_t tid);
    void OnReturn(pid_t tid);
    std::optional<FileCall> Decode(pid_t tid, const Registers& at, long number, FileCallKind kind,
                                   long& openFlags);
    std::string PathArg(pid_t tid, long dirFd, long address);
    std::string FdPath(pid_t tid, long fd, bool* regular = nullptr);
    bool Counted(const std::string& path) const;
    void BeforeChange(pid_t tid, const Registers& at, long number, Pending& pending);
    void AfterChange(pid_t tid, long number, long result, Pending& pending);
    void EndChild();

    pid_t child_;
    Injection injection_;
    const TraceOptions& options_;
    std::unique_ptr<PowerCutJournal> journal_;
    // Keyed by task id, so threads and forked processes each have at most one call awaiting its
    // return.
    std::map<pid_t, long> entered_;  // the call whose return is awaited
    std::map<pid_t, Pending> pending_;
    TracedRun run_;
    // Set once the child is killed; later stops are then left as they are, since SIGKILL ends the
    // tasks anyway.
    bool ended_ = false;
};

std::string ReadString(pid_t tid, long address) {
    std::string text;
    char chunk[256];
    // Reads at most 64 chunks of 256 bytes, stopping at the first NUL or at a failed read; an
    // address of 0 gives an empty string.
    for (int read = 0; read < 64 && address != 0; ++read) {
        iovec local{chunk, sizeof chunk};
        iovec remote{reinterpret_cast<void*>(address + read * static_cast<long>(sizeof chunk)),
                     sizeof chunk};
        const ssize_t got = ::process_vm_readv(tid, &local, 1, &remote, 1, 0);
        if (got <= 0) break;
        const std::size_t length = ::strnlen(chunk, static_cast<std::size_t>(got));
        text.append(chunk, length);
        if (length < static_cast<std::size_t>(got)) break;
    }
    return text;
}

std::string Tracer::PathArg(pid_t tid, long dirFd, long address) {
    const std::string name = ReadString(tid, address);
    // An empty name means the call works on the descriptor itself, so the descriptor's path is
    // used.
    if (name.empty()) return FdPath(tid, dirFd);
    if (name.front() == '/') return fs::path(name).lexically_normal().string();
    // A relative name is joined to the task's working folder or to the folder dirFd names: a dirFd
    // on /tmp/x with "../a" gives /tmp/a after normalising.
    const std::string base =
        static_cast<int>(dirFd) == AT_FDCWD
            ? ReadLink("/proc/" + std::to_string(tid) + "/cwd")
            : ReadLink("/proc/" + std::to_string(tid) + "/fd/" + std::to_string(dirFd));
    return (fs::path(base) / name).lexically_normal().string();
}

std::string Tracer::FdPath(pid_t tid, long fd, bool* regular) {
    const std::string link = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd);
    std::string path = ReadLink(link);
    constexpr std::string_view kDeleted = " (deleted)";
    // A file unlinked while still open keeps its former path, so calls on it are counted as calls
    // on that path.
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    if (regular) {
        struct stat info {};
        *regular =
            ::stat(link.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
    }
    return path;
}

bool Tracer::Counted(const std::string& path) const {
    // Non-absolute links such as a pipe's "pipe:[N]", unreadable links (empty) and memory files
    // are never counted.
    if (path.empty() || path.front() != '/' || path.starts_with("/memfd:")) return false;
    // The kernel's own file systems; shared memory is a file system like any other.
    for (const char* system : {"/proc", "/sys", "/dev"})
        if (IsUnder(path, system) && !IsUnder(path, "/dev/shm")) return false;
    for (const std::string& folder : options_.ignoredFolders)
        if (IsUnder(path, folder)) return false;
    return true;
}

std::optional<FileCall> Tracer::Decode(pid_t tid, const Registers& at, long number,
                                       FileCallKind kind, long& flags) {
    FileCall call;
    call.kind = kind;
    // Only opens set the flags; for every other call they stay 0.
    flags = 0;
    switch (number) {
        case SYS_open:
            call.path = PathArg(tid, AT_FDCWD, at.Arg(0));
            flags = at.Arg(1);
            break;
        case SYS_creat:
            call.path = PathArg(tid, AT_FDCWD, at.Arg(0));
            flags = O_CREAT | O_WRONLY | O_TRUNC;
            break;
        case SYS_openat:
            call.path = PathArg(tid, at.Arg(0), at.Arg(1));
            flags = at.Arg(2);
            break;
        case SYS_openat2: {
            call.path = PathArg(tid, at.Arg(0), at.Arg(1));
            open_how how{};
            iovec local{&how, sizeof how};
            iovec remote{reinterpret_cast<void*>(at.Arg(2)), sizeof how};
            // If the structure cannot be read whole, the flags stay 0 and the open counts as
            // read-only.
            if (::process_vm_readv(tid, &local, 1, &remote, 1, 0) == sizeof how)
                flags = static_cast<long>(how.flags);
            break;
        }
        // For rename and link, path is the source and otherPath the destination.
        case SYS_rename:
        case SYS_link:
            call.path = PathArg(tid, AT_FDCWD, at.Arg(0));
            call.otherPath = PathArg(tid, AT_FDCWD, at.Arg(1));
            break;
        case SYS_renameat:
        case SYS_renameat2:
        case SYS_linkat:
            call.path = PathArg(tid, at.Arg(0), at.Arg(1));
            call.otherPath = PathArg(tid, at.Arg(2), at.Arg(3));
            break;
        case SYS_symlink:
            call.path = ReadString(tid, at.Arg(0));
            call.otherPath = PathArg(tid, AT_FDCWD, at.Arg(1));
            break;
        case SYS_symlinkat:
            call.path = ReadString(tid, at.Arg(0));
            call.otherPath = PathArg(tid, at.Arg(1), at.Arg(2));
            break;
        case SYS_unlink:
        case SYS_rmdir:
        case SYS_mkdir:
        case SYS_truncate:
            call.path = PathArg(tid, AT_FDCWD, at.Arg(0));
            break;
        case SYS_unlinkat:
        case SYS_mkdirat:
            call.path = PathArg(tid, at.Arg(0), at.Arg(1));
            break;
        case SYS_copy_file_range:
            // copy_file_range reads from argument 0 and writes to argument 2, so path is the
            // source and otherPath the destination.
            call.path = FdPath(tid, at.Arg(0));
            call.otherPath = FdPath(tid, at.Arg(2));
            break;
        case SYS_sendfile:
            // sendfile takes the destination first and the source second, so the arguments are
            // swapped to keep path as the source.
            call.path = FdPath(tid, at.Arg(1));
            call.otherPath = FdPath(tid, at.Arg(0));
            break;
        default: {
            bool fileOrFolder = false;
            // The remaining kinds work on the descriptor in argument 0; a write to a pipe or
            // socket is dropped here.
            call.path = FdPath(tid, at.Arg(0), &fileOrFolder);
            if (!fileOrFolder) return std::nullopt;
            break;
        }
    }
    if (kind == FileCallKind::Open) {
        const long access = flags & O_ACCMODE;
        // __O_TMPFILE includes O_DIRECTORY's bit, so the whole mask is compared rather than any
        // bit of it.
        call.creates = (flags & O_CREAT) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE;
        // An open changes the file when it may create it, opens it for writing, or truncates it;
        // an O_RDONLY open without O_CREAT does not.
        call.changes = call.creates || access != O_RDONLY || (flags & O_TRUNC) != 0;
    } else {
        // Every kind but the flushes and close is a change.
        call.changes = kind != FileCallKind::Fsync && kind != FileCallKind::Fdatasync &&
                       kind != FileCallKind::Close;
    }
    // Read-only opens of loader files are dropped, so a program's start does not shift the
    // numbering of its work.
    if (!call.changes && IsLibrary(call.path)) return std::nullopt;
    const bool symlink = kind == FileCallKind::Symlink;
    // A call is kept when either of its paths is counted, so a rename from an ignored folder into
    // a counted one still counts.
    if (!(!symlink && Counted(call.path)) && !Counted(call.otherPath)) return std::nullopt;
    return call;
}

TracedRun Tracer::Run() {
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    bool started = false;
    for (;;) {
        int status = 0;
        // Waits on every task, threads included, without blocking; a negative result means no
        // traced task is left.
        const pid_t tid = ::waitpid(-1, &status, __WALL | WNOHANG);
        if (tid < 0) break;  // every traced task is gone
        if (tid == 0) {
            const auto left = deadline - std::chrono::steady_clock::now();
            // Past the deadline the child is killed, and the loop goes on collecting the tasks'
            // exits.
            if (left <= std::chrono::seconds(0)) {
                run_.output += "\n[the run took too long and was killed]\n";
                ::kill(child_, SIGKILL);
                ended_ = true;
                continue;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(left);
            timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                             static_cast<long>(wait.count() % 1000000000)};
            ::sigtimedwait(&childSignal, nullptr, &timeout);
            continue;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == child_) {
                // Only the first child's exit is reported; a child killed by a signal gets exit
                // code -1.
                run_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                run_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            entered_.erase(tid);
            pending_.erase(tid);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        // The first stop is the SIGSTOP the child raised in StartChild: options are set before its
        // body runs. The seccomp option makes the filter's trace returns arrive as seccomp events,
        // the SYSGOOD option marks syscall stops with 0x80, and new tasks are traced
        // automatically.
        if (!started) {
            started = true;
            ::ptrace(PTRACE_SETOPTIONS, tid, nullptr,
                     PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
                         PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC | PTRACE_O_TRACESYSGOOD |
                         PTRACE_O_EXITKILL);
            ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
            continue;
        }
        const int signal = WSTOPSIG(status);
        // The ptrace event number sits in the bits above the stop signal.
        const int event = status >> 16;
        if (ended_) {
            // Killed: nothing it asks for runs any more.
            continue;
        }
        // Event stops, SIGSTOP (which new tasks start with) and SIGTRAP are resumed without a
        // signal; any other signal is passed back to the task.
        if (event == PTRACE_EVENT_SECCOMP) {
            OnCall(tid);
        } else if (signal == (SIGTRAP | 0x80)) {
            OnReturn(tid);
        } else if (event != 0 || signal == SIGSTOP || signal == SIGTRAP) {
            ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        } else {
            ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
        }
    }
    // The journal is cut when the child was stopped at the power cut, and also when the chosen
    // call was never reached, which gives the cut after the last call.
    if (journal_ && (run_.cut || !run_.injected)) journal_->Cut();
    return std::move(run_);
}

// The task stopped at the chosen call is never resumed, so that call never runs; cut is set for a
// kill too.
void Tracer::EndChild() {
    ::kill(child_, SIGKILL);
    ended_ = true;
    run_.cut = true;
}

void Tracer::OnCall(pid_t tid) {
    Registers at;
    ::ptrace(PTRACE_GETREGS, tid, nullptr, &at.regs);
    // At a seccomp stop, orig_rax holds the call's number.
    const long number = static_cast<long>(at.regs.orig_rax);
    const std::optional<FileCallKind> kind = KindOf(number);
    long openFlags = 0;
    std::optional<FileCall> call = kind ? Decode(tid, at, number, *kind, openFlags) : std::nullopt;
    if (!call) {
        ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        return;
    }
    run_.calls.push_back(*call);
    // Calls are numbered from 1 after the push: with at = 3 the third counted call is chosen, and
    // an at of 0 never matches.
    const bool chosen = !run_.injected && run_.calls.size() == injection_.at;
    Pending pending;
    pending.call = *call;
    pending.openFlags = openFlags;
    if (chosen) {
        run_.injected = true;
        switch (injection_.action) {
            case Injection::Action::Kill:
            case Injection::Action::PowerCut:
                EndChild();
                return;
            case Injection::Action::Fail:
                if (call->kind == FileCallKind::Close) {
                    pending.failWith = injection_.error;
                    break;
                }
                // A call number of -1 makes the kernel skip the call, and rax becomes its result,
                // so the task sees -1 with errno set to the error while nothing changed.
                at.regs.orig_rax = static_cast<unsigned long long>(-1);
                at.regs.rax = static_cast<unsigned long long>(-injection_.error);
                ::ptrace(PTRACE_SETREGS, tid, nullptr, &at.regs);
                ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
                return;
            case Injection::Action::ShortWrite:
                // Only write and pwrite64 are shortened, and only when more than one byte is asked
                // for: 10 bytes become 5, so the call writes at most half.
                if ((number == SYS_write || number == SYS_pwrite64) && at.regs.rdx > 1) {
                    at.regs.rdx /= 2;
                    ::ptrace(PTRACE_SETREGS, tid, nullptr, &at.regs);
                }
                break;
            case Injection::Action::None:
                break;
        }
    }
    // Everything else resumes at once; a call is followed to its return only when a failure must
    // be set on its result, or the journal must see a change or a flush.
    if (!pending.failWith && !(journal_ && call->changes) &&
        !(journal_ &&
          (call->kind == FileCallKind::Fsync || call->kind == FileCallKind::Fdatasync))) {
        ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        return;
    }
    if (journal_) BeforeChange(tid, at, number, pending);
    entered_[tid] = number;
    pending_[tid] = std::move(pending);
    ::ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
}

void Tracer::OnReturn(pid_t tid) {
    user_regs_struct regs{};
    ::ptrace(PTRACE_GETREGS, tid, nullptr, &regs);
    const auto entered = entered_.find(tid);
    const auto pending = pending_.find(tid);
    if (entered != entered_.end() && pending != pending_.end()) {
        // The journal is given the call's real result, taken before any injected failure
        // overwrites it.
        const long result = static_cast<long>(regs.rax);
        if (pending->second.failWith) {
            // The close has already released the descriptor; only the result the task sees becomes
            // the failure.
            regs.rax = static_cast<unsigned long long>(-*pending->second.failWith);
            ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
        }
        if (journal_) AfterChange(tid, entered->second, result, pending->second);
        entered_.erase(entered);
        pending_.erase(pending);
    }
    ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
}

void Tracer::BeforeChange(pid_t tid, const Registers& at, long number, Pending& pending) {
    const FileCall& call = pending.call;
    // Built for every call but meaningful only for calls on a descriptor.
    const std::string fd0 = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(at.Arg(0));
    pending.fdAccess = fd0;
    switch (number) {
        case SYS_write:
        case SYS_writev:
        case SYS_pwrite64:
        case SYS_pwritev:
        case SYS_pwritev2:
        case SYS_ftruncate:
        case SYS_fallocate:
            journal_->BeforeBytesChange(fd0);
            break;
        case SYS_truncate:
            journal_->BeforeBytesChange(call.path);
            break;
        case SYS_copy_file_range:
            // copy_file_range writes to its third argument's descriptor, sendfile to its first.
            journal_->BeforeBytesChange("/proc/" + std::to_string(tid) + "/fd/" +
                                        std::to_string(at.Arg(2)));
            break;
        case SYS_sendfile:
            journal_->BeforeBytesChange(fd0);
            break;
        case SYS_open:
        case SYS_openat:
        case SYS_openat2:
        case SYS_creat: {
            struct stat info {};
            // The path is checked while the call is stopped before running: if nothing is there,
            // the open makes a new file; otherwise the old bytes are kept, since O_TRUNC or writes
            // may change them.
            pending.willMake = (pending.openFlags & __O_TMPFILE) == __O_TMPFILE ||
                               ::lstat(call.path.c_str(), &info) != 0;
            if (!pending.willMake) journal_->BeforeBytesChange(call.path);
            break;
        }
        case SYS_unlink:
        case SYS_unlinkat:
        case SYS_rmdir:
            pending.folderRemoved =
                number == SYS_rmdir || (number == SYS_unlinkat && (at.Arg(2) & AT_REMOVEDIR) != 0);
            // A file about to be unlinked is kept aside so that a cut can bring it back; a removed
            // folder is not.
            if (!pending.folderRemoved) pending.keptAside = journal_->KeepAside(call.path);
            break;
        case SYS_rename:
        case SYS_renameat:
        case SYS_renameat2:
            // A rename keeps aside whatever it is about to replace at the destination.
            pending.keptAside = journal_->KeepAside(call.otherPath);
            break;
        default:
            break;
    }
}

void Tracer::AfterChange(pid_t tid, long number, long result, Pending& pending) {
    const FileCall& call = pending.call;
    // A call that failed changed nothing, so its kept-aside copy is given up.
    if (result < 0) {
        journal_->Forget(pending.keptAside);
        return;
    }
    switch (number) {
        case SYS_fsync:
        case SYS_fdatasync:
            // By the descriptor: an unnamed file has no path to reach it by.
            journal_->Flushed(pending.fdAccess);
            break;
        case SYS_open:
        case SYS_openat:
        case SYS_openat2:
        case SYS_creat:
            if (pending.willMake) {
                const bool unnamed = (pending.openFlags & __O_TMPFILE) == __O_TMPFILE;
                // An open's result is its new descriptor, which reaches the file even when it has
                // no name; an O_TMPFILE file is reported with an empty name.
                journal_->Made("/proc/" + std::to_string(tid) + "/fd/" + std::to_string(result),
                               unnamed ? std::string() : call.path);
            }
            break;
        case SYS_mkdir:
        case SYS_mkdirat:
            journal_->Named(call.path);
            break;
        case SYS_link:
        case SYS_linkat:
        case SYS_symlink:
        case SYS_symlinkat:
            // Link and symlink make their new name at otherPath.
            journal_->Named(call.otherPath);
            break;
        case SYS_unlink:
        case SYS_unlinkat:
        case SYS_rmdir:
            journal_->Removed(call.path, pending.keptAside, pending.folderRemoved);
            break;
        case SYS_rename:
        case SYS_renameat:
        case SYS_renameat2:
            journal_->Renamed(call.path, call.otherPath, pending.keptAside);
            break;
        default:
            break;
    }
}

// The child's side: traced by its parent, stopped until the tracer has set itself up, its
// output collected in a memory file that is no file-system call.
int OutputFile() {
    // memfd_create is not a traced call and its path starts with "/memfd:", so collecting output
    // adds no counted call. The copies on standard output and error do not carry close-on-exec, so
    // an exec'd program still writes into it.
    const int fd = ::memfd_create("file-call-trace-output", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("memfd_create failed");
    return fd;
}

pid_t StartChild(int output, const std::function<void()>& body) {
    // Flushing first keeps output buffered in the parent from being written a second time by the
    // child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        // The child inherits the SIGCHLD block that Trace set, so its mask is cleared before its
        // body runs.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        body();
        ::_exit(126);
    }
    return pid;
}

TracedRun Trace(const std::function<void()>& body, const Injection& injection,
                const TraceOptions& options) {
    const int output = OutputFile();
    sigset_t childSignal, before;
    // SIGCHLD is blocked before the fork so that none is lost before Run's sigtimedwait; the old
    // mask is put back on both the normal and the exception path.
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childSignal, &before);
    TracedRun run;
    try {
        Tracer tracer(StartChild(output, body), injection, options);
        run = tracer.Run();
    } catch (...) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::close(output);
        throw;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    const std::string collected = ReadFile("/proc/self/fd/" + std::to_string(output));
    ::close(output);
    // The child's own output comes first, then the tracer's notes, such as the timeout line.
    run.output = collected + run.output;
    return run;
}

}  // namespace

TracedRun TraceFunction(const std::function<int()>& body, const Injection& injection,
                        const TraceOptions& options) {
    // The body's result becomes the child's exit code. No filter is installed here, so calls are
    // seen only after the body calls BeginCountingFileCalls.
    return Trace([&body] { ::_exit(body()); }, injection, options);
}

TracedRun TraceProgram(const std::vector<std::string>& argv, const Injection& injection,
                       const TraceOptions& options) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return Trace(
        [&args] {
            // Installed just before exec, so every file call of the new program, from the loader's
            // first open on, stops for the tracer.
            InstallFilter(0);
            ::execv(args[0], args.data());
            std::perror(args[0]);
            ::_exit(127);
        },
        injection, options);
}

// TSYNC installs the filter on every thread of the calling process, not only the calling one.
void BeginCountingFileCalls() { InstallFilter(SECCOMP_FILTER_FLAG_TSYNC); }

bool FileCallTracingWorks() {
    // Checked once per process: a traced child installs the filter and exits 0; on a failure
    // InstallFilter makes it exit 125.
    static const bool works = [] {
        const TracedRun run = TraceFunction(
            [] {
                BeginCountingFileCalls();
                return 0;
            },
            {});
        return run.exitCode == 0;
    }();
    return works;
}

#else

// On other architectures tracing throws, counting does nothing, and FileCallTracingWorks reports
// false, so callers can check before sweeping.
TracedRun TraceFunction(const std::function<int()>&, const Injection&, const TraceOptions&) {
    throw std::runtime_error("file calls are traced on x86-64 only");
}
TracedRun TraceProgram(const std::vector<std::string>&, const Injection&, const TraceOptions&) {
    throw std::runtime_error("file calls are traced on x86-64 only");
}
void BeginCountingFileCalls() {}
bool FileCallTracingWorks() { return false; }

#endif

}  // namespace lumotest
