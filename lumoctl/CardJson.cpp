/*
 * Writes library cards as JSON by hand: ObjectWriter emits one object's keys in call order with
 * two-space indents, and CardJsonArray buffers whole cards in a string that goes to the stream in
 * chunks. Keys come out exactly in the order AppendCardJson calls the writer, so alphabetical
 * output depends on that call order.
 */
#include "lumoctl/CardJson.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

namespace lumoctl {
namespace {

// Add writes its buffer once it reaches 64 KiB, so the buffer holds at most that much plus one
// card.
constexpr size_t kFlushSize = 64 * 1024;

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

// Printable ASCII without quote or backslash stands as it is; anything else is left to the JSON
// library, which escapes and replaces it.
void AppendText(std::string& out, const std::string& text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
    });
    if (!plain) {
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void AppendNumber(std::string& out, long long value) {
    // The longest long long, with its sign, is 20 characters, which fits.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

// The members of one object, in the order they are given.
class ObjectWriter {
public:
    ObjectWriter(std::string& out, int depth) : out_(out), depth_(depth) { out_ += '{'; }

    std::string& Key(const char* key) {
        // Only the first key skips the comma; an object with no keys comes out as a brace, a
        // newline and a closing brace.
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        Indent(out_, depth_ + 1);
        out_ += '"';
        out_ += key;
        out_ += "\": ";
        // Returns the buffer, so the caller appends the value straight after the key.
        return out_;
    }
    void Text(const char* key, const std::string& value) { AppendText(Key(key), value); }
    void Number(const char* key, long long value) { AppendNumber(Key(key), value); }
    template <typename Item, typename Write>
    void Array(const char* key, const std::vector<Item>& items, Write&& write) {
        Key(key);
        // An empty array stays on the key's line as []; otherwise each item gets its own line two
        // levels in, and the bracket closes one level in.
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            out_ += i == 0 ? "\n" : ",\n";
            Indent(out_, depth_ + 2);
            write(items[i]);
        }
        out_ += '\n';
        Indent(out_, depth_ + 1);
        out_ += ']';
    }
    void End() {
        out_ += '\n';
        Indent(out_, depth_);
        out_ += '}';
    }

private:
    std::string& out_;
    int depth_;
    bool first_ = true;
};

void AppendMarkupJson(std::string& out, const CLXMarkup& markup, int depth) {
    ObjectWriter object(out, depth);
    object.Number("kind", markup.kind);
    object.Text("path", markup.path);
    object.Text("readerId", markup.readerId);
    object.Text("titleOwner", markup.titleOwner);
    object.Text("version", markup.version);
    object.End();
}

}  // namespace

void AppendCardJson(std::string& out, const CLXCard& card, int index, int depth) {
    ObjectWriter object(out, depth);
    object.Number("altMagic", card.altMagic);
    object.Text("author", card.author);
    // The callback writes into out, the same string the writer appends to, so each id lands after
    // its indent.
    object.Array("categories", card.categories,
                 [&](const std::string& id) { AppendText(out, id); });
    object.Number("fileSize", card.fileSize);
    object.Text("genre", card.genre);
    if (index >= 0) object.Number("index", index);
    object.Text("isbn", card.isbn);
    object.Number("lastError", card.lastError);
    // Array items sit at depth + 2, so each markup object is opened at that depth.
    object.Array("markups", card.markups,
                 [&](const CLXMarkup& markup) { AppendMarkupJson(out, markup, depth + 2); });
    object.Number("onReader", card.onReader);
    object.Text("periodicalId", card.periodicalId);
    object.Text("periodicalName", card.periodicalName);
    object.Number("presence", card.presence);
    object.Text("pubName", card.pubName);
    object.Text("schema", card.schema);
    object.Text("sourcePath", card.sourcePath);
    object.Text("storedPath", card.storedPath);
    object.Text("title", card.title);
    object.Number("type", card.type);
    object.Text("url", card.url);
    object.Text("username", card.username);
    object.Text("version", card.version);
    object.End();
}

void CardJsonArray::Add(const CLXCard& card, int index) {
    // The first card opens the array; each later card is preceded by a comma.
    pending_ += empty_ ? "[\n" : ",\n";
    empty_ = false;
    Indent(pending_, 1);
    AppendCardJson(pending_, card, index, 1);
    if (pending_.size() < kFlushSize) return;
    stream_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
}

void CardJsonArray::Finish() {
    // Also writes whatever Add held below the flush size; an array with no cards comes out as [].
    pending_ += empty_ ? "[]\n" : "\n]\n";
    stream_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
}

}  // namespace lumoctl
