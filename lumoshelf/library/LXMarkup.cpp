/*
 * Keeps a markup's path and kind together, maps each kind to its file extension, and saves or
 * restores the markup's fields through an archive. SetFromPath picks the kind from the path's
 * lowercased extension, an empty path giving None. Store and Load handle the same five fields in
 * the same order, so a change to one must be made in both.
 */
#include "library/LXMarkup.h"

#include <unistd.h>

#include <cerrno>

#include "library/Archive.h"
#include "library/FileUtil.h"
#include "library/StringIds.h"

const char* CLXMarkup::ExtensionOf(std::uint32_t markupKind) {
    switch (markupKind) {
        case Annotation:
            return ".la";
        case Highlight:
            return ".lh";
        case Note:
            return ".ln";
        default:
            return "";
    }
}

int CLXMarkup::SetFromPath(const std::string& newPath) {
    if (newPath.empty()) return SetPathAndKind(newPath, None);
    const std::string extension = lumo::LowerExtension(newPath);
    for (std::uint32_t candidate : {Annotation, Highlight, Note})
        if (extension == ExtensionOf(candidate)) return SetPathAndKind(newPath, candidate);
    // An extension matching no kind leaves path and kind as they were.
    return ids::kInternalError;
}

int CLXMarkup::SetPathAndKind(const std::string& newPath, std::uint32_t newKind) {
    // A kind numbered above Note is refused, and nothing is changed.
    if (newKind > Note) return ids::kInternalError;
    path = newPath;
    kind = newKind;
    return 0;
}

int CLXMarkup::DeleteFile() {
    // A file that is already gone counts as deleted; any other failure keeps kind as it was.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ids::kUnknownError;
    kind = None;
    return 0;
}

void CLXMarkup::Store(CLXArchiveWriter& archive) const {
    archive.WriteString(version);
    archive.WriteU32(kind);
    archive.WriteString(path);
    archive.WriteString(titleOwner);
    archive.WriteString(readerId);
}

void CLXMarkup::Load(CLXArchiveReader& archive) {
    version = archive.ReadString();
    kind = archive.ReadU32();
    path = archive.ReadString();
    titleOwner = archive.ReadString();
    readerId = archive.ReadString();
}
