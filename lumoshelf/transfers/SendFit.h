#pragma once

// Whether a send fits the reader's free flash, added up before anything is sent.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// What sending a file writes to the reader, as the transfer worker sends it: an edition the
// length its header gives (when that is plausible), a reader software package the parts that
// are sent, anything else its size. Nothing when the file cannot be read.
std::optional<std::uint64_t> BytesOnReader(const std::filesystem::path& path);

// The files that go or stay together: a title and the markups that follow it in a send list.
struct SendItem {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};
// Groups a send list into items: every file that is not a markup begins one.
std::vector<SendItem> GroupSendList(const std::vector<std::string>& files);

struct SendFit {
    std::uint64_t needed = 0;  // every item
    std::uint64_t flashFree = 0;
    // The items that fit, in their order: each one that still fits in what the ones before it
    // left free.
    std::vector<std::size_t> fitting;
    std::uint64_t fittingBytes = 0;

    bool Fits() const { return needed <= flashFree; }
    // The files of the items that fit, in order.
    std::vector<std::string> FittingFiles(const std::vector<SendItem>& items) const;
};

// Adds up the items (their bytes are filled in here; a file that cannot be read counts 0 and
// the send itself reports it) against the free flash.
SendFit PlanSendFit(std::vector<SendItem>& items, std::uint64_t flashFree);

// "12.4 MB", "830 KB", "512 bytes": sizes as the windows and lumoctl show them.
std::string SizeText(std::uint64_t bytes);

// The sentence that says a send does not fit, with what it needs and what is free.
std::string DoesNotFitText(const SendFit& fit);

}  // namespace lumo
