#pragma once

#include <string>
#include <system_error>

// An advisory lock held on the library for the whole run, so that a second program (another
// instance, lumoctl) does not write the library while it is open. The lock lives on a file
// beside the library ("<library>.lock") because saves replace the library file itself.
class CLXLibraryLock {
public:
    CLXLibraryLock() = default;
    ~CLXLibraryLock() { Release(); }
    CLXLibraryLock(const CLXLibraryLock&) = delete;
    CLXLibraryLock& operator=(const CLXLibraryLock&) = delete;

    enum class Result { Held, HeldElsewhere, Unavailable };
    Result Acquire(const std::string& libraryPath);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }
    // Why the last Acquire found the lock unavailable.
    const std::error_code& LastError() const { return error_; }

    static std::string LockPathFor(const std::string& libraryPath) { return libraryPath + ".lock"; }

private:
    int fd_ = -1;
    std::error_code error_;
};
