#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace lumotest {

// Sets an environment variable for the life of the object, and then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The desktop's per-user data and state folders ($XDG_DATA_HOME, with the trash, and
// $XDG_STATE_HOME, with the window layout) inside a test's own folder, so that nothing a test
// deletes or lays out reaches the user's own.
class PrivateDesktopFolders {
public:
    explicit PrivateDesktopFolders(const std::string& folder)
        : data_("XDG_DATA_HOME", folder + "/data"), state_("XDG_STATE_HOME", folder + "/state") {}

private:
    ScopedEnvironment data_;
    ScopedEnvironment state_;
};

}  // namespace lumotest
