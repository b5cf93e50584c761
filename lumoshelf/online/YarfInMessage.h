#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class COnlineReports;

// The error of the yarf reader: its text, cut to 259 characters.
class CYarfInMessageException {
public:
    explicit CYarfInMessageException(std::string_view text);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// A file carried in a reply: its bytes and where it is saved.
struct CYarfEmbeddedFile {
    std::string carriedName;  // the name on its "file" line
    std::string bytes;
    std::string savePath;  // empty until set
    bool saved = false;    // written to savePath; never written again
};

struct CYarfTable {
    std::vector<std::string> types;
    std::vector<std::vector<std::string>> rows;
};

// A reply message read apart: its type, scalars, tables and embedded files. A bad line costs one
// message (to the error stream and the reports) and is otherwise skipped.
class CYarfInMessage {
public:
    // reports: where error boxes go; null for the error stream alone.
    explicit CYarfInMessage(COnlineReports* reports = nullptr) : reports_(reports) {}

    void Parse(const char* data, std::size_t length);

    // The scalar's value, or "" when there is none.
    std::string GetScalar(const std::string& name) const;
    // Sets the save path of the file carried by that scalar; nothing when there is none.
    void SetFileName(const std::string& scalarName, const std::string& path);
    // Writes each file whose save path is set and that was not written yet; returns how many
    // were written. A file that cannot be written keeps its bytes for a later call.
    int SaveFiles();

    const std::string& Type() const { return type_; }
    const std::map<std::string, std::string>& Scalars() const { return scalars_; }
    const std::map<std::string, CYarfTable>& Tables() const { return tables_; }
    const std::map<std::string, CYarfEmbeddedFile>& Files() const { return files_; }
    // The error texts of this message, in the order they were met.
    const std::vector<std::string>& Errors() const { return errors_; }

private:
    struct Cursor;
    void ReadLine(Cursor& cursor);
    void ReadFilesSection(Cursor& cursor);
    void ReadScalar(const std::vector<std::string_view>& fields);
    void ReadTableLine(const std::vector<std::string_view>& fields);
    [[noreturn]] void Fail(std::string_view text);
    void Report(const CYarfInMessageException& error);

    COnlineReports* reports_;
    std::string type_;
    std::map<std::string, std::string> scalars_;
    std::map<std::string, std::string> fileNames_;  // carried name -> scalar name
    std::map<std::string, CYarfEmbeddedFile> files_;
    std::map<std::string, CYarfTable> tables_;
    std::string currentTableName_;
    std::unique_ptr<CYarfTable> currentTable_;
    std::vector<std::string> errors_;
};
