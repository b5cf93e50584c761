/*
 * Works out, before a send starts, how many bytes each file will put on the reader and which
 * groups of files fit in the free flash. GroupSendList splits a send list into items, each a title
 * and the markups after it. PlanSendFit fills in each item's bytes through BytesOnReader and
 * picks, in order, the items that still fit. SizeText and DoesNotFitText turn the totals into the
 * words the user sees.
 */
#include "transfers/SendFit.h"

#include <array>
#include <cstdio>
#include <fstream>

#include "library/FileUtil.h"
#include "library/Translation.h"
#include "transfers/EditionFormat.h"
#include "transfers/ReaderPackage.h"

namespace lumo {
namespace {

bool IsMarkup(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".la" || extension == ".lh" || extension == ".ln";
}

}  // namespace

std::optional<std::uint64_t> BytesOnReader(const std::filesystem::path& path) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, kEditionHeaderSize> head{};
    // A file shorter than the header cannot carry either magic, so its size on disk is the answer.
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return size;
    const std::uint32_t magic = ReadLe32(head.data());
    if (magic == kEditionMagic) {
        const std::uint32_t length = ReadLe32(head.data() + kEditionLengthField);
        // Example: a header length of 900 in a 1000-byte file gives 900; a length of 0 or 1200
        // gives 1000.
        return length > 0 && length <= size ? length : size;
    }
    if (magic == kReaderPackageMagic) {
        ReaderPackage package;
        if (package.Open(path) != 0) return std::nullopt;
        std::uint64_t parts = 0;
        for (const PackagePart& part : package.PartsToSend()) parts += part.length;
        return parts;
    }
    return size;
}

std::vector<SendItem> GroupSendList(const std::vector<std::string>& files) {
    std::vector<SendItem> items;
    for (const std::string& file : files) {
        // Example: a.la, B, b.ln, C gives [a.la] [B, b.ln] [C]. The first file opens an item even
        // when it is a markup, so back() always exists.
        if (items.empty() || !IsMarkup(file)) items.emplace_back();
        items.back().files.push_back(file);
    }
    return items;
}

std::vector<std::string> SendFit::FittingFiles(const std::vector<SendItem>& items) const {
    std::vector<std::string> files;
    for (std::size_t index : fitting)
        files.insert(files.end(), items[index].files.begin(), items[index].files.end());
    return files;
}

SendFit PlanSendFit(std::vector<SendItem>& items, std::uint64_t flashFree) {
    SendFit fit;
    fit.flashFree = flashFree;
    for (std::size_t i = 0; i < items.size(); ++i) {
        SendItem& item = items[i];
        item.bytes = 0;
        for (const std::string& file : item.files) item.bytes += BytesOnReader(file).value_or(0);
        fit.needed += item.bytes;
        // Example: with 100 free and items of 60, 50 and 30 bytes, item 0 fits, item 1 would make
        // 110 and is skipped, and item 2 makes 90 and fits. needed is 140, so Fits is false.
        if (fit.fittingBytes + item.bytes <= flashFree) {
            fit.fitting.push_back(i);
            fit.fittingBytes += item.bytes;
        }
    }
    return fit;
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1024)
        return Fill(TrN("%1 byte", "%1 bytes", static_cast<unsigned long>(bytes)),
                    {std::to_string(bytes)});
    char number[32];
    if (bytes < 1024 * 1024) {
        // %.0f rounds, so 1700 bytes, which is 1.66 KB, shows as 2 KB.
        std::snprintf(number, sizeof number, "%.0f", static_cast<double>(bytes) / 1024);
        return Fill(Tr("%1 KB"), {number});
    }
    std::snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / (1024 * 1024));
    // The decimal point as the user's language writes it, whatever the machine's locale.
    std::string text = number;
    text.replace(text.find('.'), 1, TrIn("decimal separator", "."));
    return Fill(Tr("%1 MB"), {text});
}

std::string DoesNotFitText(const SendFit& fit) {
    return Fill(Tr("This will not fit on the reader: it needs %1, and %2 is free."),
                {SizeText(fit.needed), SizeText(fit.flashFree)});
}

}  // namespace lumo
