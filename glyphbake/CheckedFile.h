#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace glyphbake {

// An output file whose every write and whose close are checked. The bytes go to a new file
// beside the target, without a name where the file system allows, which takes the target's
// place only once it is whole: a file that was not finished (a failed write, a failed close, or
// an exception on the way) is gone, and the file that was at the target before is left as it
// was. A target that is not a regular file (a device such as /dev/full) is written directly and
// never removed. Failures throw ConversionError with the system's reason.
class CheckedFile {
public:
    // Throws ConversionError when the file cannot be made.
    explicit CheckedFile(const char* path);
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    void Write(std::span<const uint8_t> bytes);
    void Finish();

private:
    void Discard();

    std::string path_;
    std::string
        writtenPath_;  // the new file's name (none yet while unnamed), or path_ for a device
    std::FILE* file_ = nullptr;
};

}  // namespace glyphbake
