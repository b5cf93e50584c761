#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "online/YarfTable.h"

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

// A reply message read apart: its type, scalars, tables and embedded files. A bad line costs one
// message (to the error stream and the reports) and is otherwise skipped. Whatever a reply holds,
// what is kept of it costs no more than the reply's own bytes and a little: a line is split into
// fields as it is read, and the number of fields in a line, of scalars, of tables and of error
// messages is bounded.
class CYarfInMessage {
public:
    static constexpr std::size_t kMostFields = 1024;
    static constexpr std::size_t kMostScalars = 4096;
    static constexpr std::size_t kMostTables = 1024;
    // Errors after these are counted, not kept or shown: a reply of bad lines is not a flood of
    // message boxes.
    static constexpr std::size_t kMostErrorsKept = 10;

    // reports: where error boxes go; null for the error stream alone.
    explicit CYarfInMessage(COnlineReports* reports = nullptr) : reports_(reports) {}

    void Parse(const char* data, std::size_t length);

    // The scalar's value, or "" when there is none.
    const std::string& GetScalar(const std::string& name) const;
    // Sets the save path of the file carried by that scalar; nothing when there is none.
    void SetFileName(const std::string& scalarName, const std::string& path);
    // Writes each file whose save path is set and that was not written yet; returns how many
    // were written. A file that cannot be written keeps its bytes for a later call.
    int SaveFiles();

    const std::string& Type() const { return type_; }
    const std::map<std::string, std::string>& Scalars() const { return scalars_; }
    const std::map<std::string, CYarfTable>& Tables() const { return tables_; }
    const std::map<std::string, CYarfEmbeddedFile>& Files() const { return files_; }
    // The first error texts of this message, in the order they were met, and how many there were.
    const std::vector<std::string>& Errors() const { return errors_; }
    std::size_t ErrorCount() const { return errorCount_; }

private:
    struct Cursor;
    class Fields;
    // Each returns the error text of a bad line, "" when the line was read.
    std::string ReadLine(Cursor& cursor);
    std::string ReadFilesSection(Cursor& cursor);
    std::string ReadScalar(Fields& fields);
    std::string ReadTableLine(std::string_view tag, Fields& fields);
    static std::string ValuesUpToEmpty(Fields& fields, CYarfTable::Row& values);
    void Report(const std::string& text);

    COnlineReports* reports_;
    std::string type_;
    std::map<std::string, std::string> scalars_;
    std::map<std::string, std::string> fileNames_;  // carried name -> scalar name
    std::map<std::string, CYarfEmbeddedFile> files_;
    std::map<std::string, CYarfTable> tables_;
    std::string currentTableName_;
    std::unique_ptr<CYarfTable> currentTable_;
    std::vector<std::string> errors_;
    std::size_t errorCount_ = 0;
};
