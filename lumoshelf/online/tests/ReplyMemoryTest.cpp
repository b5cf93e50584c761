// What reading a reply costs beside the reply itself, counted at every allocation of this test
// program: a reply of any shape costs at most about its own size again.
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "online/YarfInMessage.h"

namespace {

std::atomic<std::size_t> allocated{0};
std::atomic<std::size_t> peak{0};

void* Allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    const std::size_t now = allocated += malloc_usable_size(block);
    for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    return block;
}

void Release(void* block) noexcept {
    if (!block) return;
    allocated -= malloc_usable_size(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace {

constexpr std::size_t kReplySize = 16 * 1024 * 1024;

// Numbered lines, "%" standing for the number, up to the reply's size, between a head and a tail.
std::string Repeated(const std::string& head, const std::string& line,
                     const std::string& tail = {}) {
    std::string reply = head;
    const std::size_t mark = line.find('%');
    for (std::size_t i = 0; reply.size() + line.size() + tail.size() + 8 <= kReplySize; ++i) {
        reply += line.substr(0, mark);
        if (mark != std::string::npos) reply += std::to_string(i) + line.substr(mark + 1);
    }
    return reply + tail;
}

// A reply once cost about 17 times its size before anything was checked: a view for every "|",
// a string for every value, a message for every bad line.
TEST(ReplyMemory, ReadingAReplyCostsNoMoreThanItsSizeAgain) {
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {
        {"a line of bars", std::string(kReplySize - 1, '|') + "\n"},
        {"a row of many values", Repeated("begin_table|t\ntypes|8s\nr", "|x", "\nend_table\n")},
        {"many empty rows", Repeated("begin_table|t\ntypes|8s\n", "r\n", "end_table\n")},
        {"many small rows", Repeated("begin_table|t\ntypes|8s\n", "r|a\n", "end_table\n")},
        {"many tables", Repeated("", "begin_table|t%\ntypes|8s\nr|a\nend_table\n")},
        {"one huge field", "s|big|8s|" + std::string(kReplySize, 'v') + "\n"},
        {"many scalars", Repeated("", "s|n%|8s|v\n")},
        {"many carried names", Repeated("", "s|n|file|f%\n")},
        {"bad lines", Repeated("", "s\n")},
        {"a carried file", "s|code|file|f\nbegin_files\nfile|f|" + std::to_string(kReplySize) +
                               "\n" + std::string(kReplySize, 'c') + "end_files\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = allocated;
        peak = before;
        {
            CYarfInMessage message;
            message.Parse(c.reply.data(), c.reply.size());
        }
        const std::size_t cost = peak - before;
        EXPECT_LT(cost, c.reply.size() + c.reply.size() / 4 + 2 * 1024 * 1024)
            << cost / 1024 << " KiB to read " << c.reply.size() / 1024 << " KiB";
    }
}

}  // namespace
