#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

// The largest settings file read; anything larger is not one of ours.
constexpr std::uint64_t kMaxSettingsFileBytes = UINT64_C(16) << 20;

// The program's settings: a UTF-8 text file of "[Section]" and "Name=value" lines. Section and
// value names are matched without regard to letter case, as the registry matched them. Comments
// (';' or '#'), unknown sections and values survive every rewrite, and every write replaces the
// file atomically. A missing line is a missing value. Writers of the same file, in any process,
// take turns; a write that waits for another over the lock wait fails.
class CLXSettingsStore {
public:
    explicit CLXSettingsStore(std::string path);

    const std::string& Path() const { return path_; }

    bool ReadString(const std::string& section, const std::string& value, std::string& out) const;
    bool WriteString(const std::string& text, const std::string& section, const std::string& value);
    bool ReadNumber(const std::string& section, const std::string& value, std::uint32_t& out) const;
    bool WriteNumber(std::uint32_t number, const std::string& section, const std::string& value);
    // Write the default only when the value cannot be read.
    bool EnsureString(const std::string& section, const std::string& value,
                      const std::string& defaultText);
    bool EnsureNumber(const std::string& section, const std::string& value,
                      std::uint32_t defaultNumber);

    // The value's text, or fallback when it is missing.
    std::string StringOr(const std::string& section, const std::string& value,
                         const std::string& fallback = {}) const;

    // Why the latest read that failed while the settings file was there did, as a sentence for
    // the user; empty when none did. The values of such a read only seem missing.
    std::string ReadProblem() const;
    // The same for the latest read alone: empty when it did not fail that way.
    std::string LastReadProblem() const;
    // Why the last write that failed did, in words for the user.
    std::string WriteProblem() const;
    // The longest a write waits for another writer of the file; 5 seconds unless set.
    void SetLockWait(std::chrono::milliseconds wait);

private:
    std::string path_;
    mutable std::mutex mutex_;
    mutable std::string readProblem_;
    mutable bool lastReadFailed_ = false;
    std::string writeProblem_;
    std::chrono::milliseconds lockWait_{5000};
    bool lockTimedOut_ = false;
};

// Section and value names may hold any text (a reader names its own section); the characters
// that the file syntax reserves are written as %XX.
std::string EncodeSettingsSectionName(const std::string& name);
std::string EncodeSettingsValueName(const std::string& name);
std::string DecodeSettingsName(const std::string& encoded);
