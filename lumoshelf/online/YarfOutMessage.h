#pragma once

#include <map>
#include <string>

class COnlineReports;

// A request message being written: the begin_message line, the scalars in the order they are
// added, and the files section when files are attached. A "|" or line feed in a name or value
// would break the message and is left out.
class CYarfOutMessage {
public:
    // reports: where a file that cannot be attached is reported; null for the error stream alone.
    explicit CYarfOutMessage(COnlineReports* reports = nullptr) : reports_(reports) {}

    // Empties the message and writes its begin_message line.
    void BeginMessage(const std::string& type);
    void AddScalar(const std::string& name, const std::string& value);
    // A "file" scalar whose value is the path's base name; the file is read by EndMessage.
    void AddFile(const std::string& name, const std::string& localPath);
    // Writes the files section when files are attached; a file that cannot be read whole is
    // reported and left out.
    void EndMessage();

    const std::string& Text() const { return buffer_; }
    // Hands the finished message over; the object is empty afterwards.
    std::string Detach();

private:
    void Report(const std::string& text);

    COnlineReports* reports_;
    std::string buffer_;
    std::map<std::string, std::string> files_;  // scalar name -> local path
};

// The name a file is carried under: its file name without folder and extension.
std::string YarfCarriedName(const std::string& localPath);
