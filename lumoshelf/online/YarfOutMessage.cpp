/*
 * Builds a request message as text in buffer_. BeginMessage resets it, AddScalar and AddFile
 * append scalar lines, and EndMessage appends each attached file's bytes after a line giving its
 * carried name and length. Detach then hands the text over. Names and values pass through Field,
 * which strips the two separator characters.
 */
#include "online/YarfOutMessage.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "library/Translation.h"
#include "online/OnlineReports.h"

namespace {

// A field cannot hold "|" or a line feed: the message has no escaping, so they are left out.
std::string Field(const std::string& text) {
    std::string field;
    field.reserve(text.size());
    for (const char c : text)
        if (c != '|' && c != '\n') field += c;
    return field;
}

}  // namespace

std::string YarfCarriedName(const std::string& localPath) {
    // stem drops the folders and the last extension: "/tmp/cover.jpg" is carried as "cover", and
    // "a.tar.gz" as "a.tar".
    return Field(std::filesystem::path(localPath).stem().string());
}

void CYarfOutMessage::BeginMessage(const std::string& type) {
    buffer_.clear();
    files_.clear();
    buffer_ += "begin_message|" + Field(type) + "\n";
}

void CYarfOutMessage::AddScalar(const std::string& name, const std::string& value) {
    buffer_ += "s|" + Field(name) + "|8s|" + Field(value) + "\n";
}

void CYarfOutMessage::AddFile(const std::string& name, const std::string& localPath) {
    buffer_ += "s|" + Field(name) + "|file|" + YarfCarriedName(localPath) + "\n";
    // Keyed by scalar name, so a name added twice keeps only its last path. Files are also written
    // in name order, not in the order they were added.
    files_[name] = localPath;
}

namespace {

// The whole regular file; false with errno's code when it cannot be opened or examined.
bool OpenRegularFile(const std::string& path, std::ifstream& file, std::uintmax_t& length,
                     int& error) {
    std::error_code status;
    if (!std::filesystem::is_regular_file(path, status)) {
        // A path that exists but is not a regular file, such as a folder, sets no error code, so
        // EISDIR is reported for it.
        error = status ? status.value() : EISDIR;
        return false;
    }
    length = std::filesystem::file_size(path, status);
    file.open(path, std::ios::binary);
    if (status || !file) {
        error = status ? status.value() : errno;
        return false;
    }
    return true;
}

}  // namespace

void CYarfOutMessage::EndMessage() {
    // With no files attached, no files section is written at all.
    if (files_.empty()) return;
    buffer_ += "begin_files\n";
    for (const auto& [name, path] : files_) {
        std::ifstream file;
        std::uintmax_t length = 0;
        int error = 0;
        if (!OpenRegularFile(path, file, length, error)) {
            Report(lumo::Fill(lumo::Tr("Caught file exception (%1): (%2)\n"),
                              {std::to_string(error), path}));
            continue;
        }
        // The bytes are read straight into the message, which a large file makes worth it.
        const std::size_t before = buffer_.size();
        buffer_ += "file|" + YarfCarriedName(path) + "|" + std::to_string(length) + "\n";
        const std::size_t start = buffer_.size();
        buffer_.resize(start + static_cast<std::size_t>(length));
        file.read(buffer_.data() + start, static_cast<std::streamsize>(length));
        const auto got = static_cast<std::uintmax_t>(file.gcount());
        if (got != length) {
            // Trims back to before the file line, so a short read leaves neither the line nor its
            // partial bytes in the message.
            buffer_.resize(before);
            Report(
                lumo::Fill(lumo::Tr("unexpected length read from file, got (%1), expected (%2)\n"),
                           {std::to_string(got), std::to_string(length)}));
        }
    }
    buffer_ += "end_files\n";
}

std::string CYarfOutMessage::Detach() {
    files_.clear();
    return std::exchange(buffer_, {});
}

void CYarfOutMessage::Report(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    if (reports_) reports_->ShowMessage(text);
}
