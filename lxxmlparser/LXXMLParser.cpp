#include "lxxmlparser/LXXMLParser.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A package document is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMostDocumentBytes = 1024 * 1024;

struct DocumentCloser {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

struct FileCloser {
    void operator()(const int* fd) const { ::close(*fd); }
};

// The whole regular file, when it is no larger than the limit and reads whole.
bool ReadDocument(const char* path, std::string& bytes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::unique_ptr<const int, FileCloser> closer(&fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > kMostDocumentBytes)
        return false;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Declarations are what make a small document grow without bound when it is read, and a package
// has no use for them.
bool DeclaresAnything(const std::string& bytes) {
    return bytes.find("<!DOCTYPE") != std::string::npos ||
           bytes.find("<!ENTITY") != std::string::npos;
}

// The text that the element itself holds, without what its child elements hold.
std::string OwnText(const xmlNode* element) {
    std::string text;
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content != nullptr)
            text += reinterpret_cast<const char*>(child->content);
    }
    return text;
}

std::vector<std::string> SplitPath(const char* path) {
    std::vector<std::string> names;
    std::stringstream stream(path);
    for (std::string name; std::getline(stream, name, '/');) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// A prefix that the file never declares stays part of the element's name ("dc:Title").
bool NameMatches(const xmlNode* node, const std::string& name) {
    if (node->type != XML_ELEMENT_NODE) return false;
    const char* qualified = reinterpret_cast<const char*>(node->name);
    const char* colon = std::strrchr(qualified, ':');
    return strcasecmp(colon != nullptr ? colon + 1 : qualified, name.c_str()) == 0;
}

const xmlNode* FindChild(const xmlNode* parent, const std::string& name) {
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (NameMatches(child, name)) return child;
    }
    return nullptr;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

int CLXXMLParser::m_fnLXGetXMLPath(const char* xmlFile, const char* path, char* buffer,
                                   int bufferSize) {
    if (xmlFile == nullptr || path == nullptr || buffer == nullptr || bufferSize <= 0) return 1;
    const std::vector<std::string> names = SplitPath(path);
    if (names.empty()) return 1;

    std::string bytes;
    if (!ReadDocument(xmlFile, bytes) || DeclaresAnything(bytes)) return 1;
    // No network, no entity expansion, no DTD loading: the file may come from anywhere.
    std::unique_ptr<xmlDoc, DocumentCloser> document(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document || document->intSubset != nullptr || document->extSubset != nullptr) return 1;
    const xmlNode* node = xmlDocGetRootElement(document.get());
    if (node == nullptr || !NameMatches(node, names.front())) return 1;
    for (std::size_t i = 1; i < names.size() && node != nullptr; ++i) {
        node = FindChild(node, names[i]);
    }
    if (node == nullptr) return 1;

    const std::string text = Trimmed(OwnText(node));
    if (text.empty()) return 1;
    std::size_t length = std::min<std::size_t>(text.size(), bufferSize - 1);
    // The text is UTF-8: a cut inside a character would make the rest unreadable as UTF-8.
    while (length > 0 && length < text.size() && (text[length] & 0xC0) == 0x80) --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return 0;
}
