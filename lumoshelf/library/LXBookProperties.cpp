#include "library/LXBookProperties.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "library/LXCard.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"

namespace {

enum class TimeText { DateAndTime, DateOnly };

std::string FormatTime(std::time_t seconds, TimeText what) {
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return LXString(ids::kNotAvailable);
    // The names of days and months come from the user's locale, their order from the catalogue.
    // TRANSLATORS: a date and time as strftime writes it ("Sunday, December 13, 2026, 09:30:00").
    // xgettext:no-c-format
    const char* dateAndTime = lumo::Tr("%A, %B %d, %Y, %X");
    // TRANSLATORS: a date as strftime writes it ("Sunday, December 13, 2026").
    // xgettext:no-c-format
    const char* date = lumo::Tr("%A, %B %d, %Y");
    char text[128];
    // The format is the catalogue's: strftime writes any format into the bounded buffer safely.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const size_t length = std::strftime(text, sizeof text,
                                        what == TimeText::DateAndTime ? dateAndTime : date, &local);
#pragma GCC diagnostic pop
    return length ? std::string(text, length) : LXString(ids::kNotAvailable);
}

std::string WithNumber(unsigned id, std::uint32_t number) {
    return FilledText(LXString(id, number), {std::to_string(number)});
}

}  // namespace

std::string FileSizeText(std::uint32_t size) {
    return size >= 1024 ? WithNumber(ids::kSizeInKBytes, size / 1024)
                        : WithNumber(ids::kSizeInBytes, size);
}

int CLXBookProperties::FillFromCard(const CLXCard& card) {
    title = card.title;
    version = card.version;
    isbn = card.isbn;
    author = card.author;
    location = card.storedPath;
    publisher = card.pubName;
    genre = card.genre;

    annotations = highlights = notes = false;
    for (int i = 0; i < static_cast<int>(card.markups.size()); ++i) {
        CLXMarkup markup;
        if (int error = card.GetMarkup(i, markup)) return error;
        annotations |= markup.kind == CLXMarkup::Annotation;
        highlights |= markup.kind == CLXMarkup::Highlight;
        notes |= markup.kind == CLXMarkup::Note;
    }

    // Linux keeps a birth time only on some file systems; the inode change time is no
    // creation time, so without a birth time "created" is not available.
    struct statx status {};
    if (!card.storedPath.empty() && ::statx(AT_FDCWD, card.storedPath.c_str(), 0,
                                            STATX_BASIC_STATS | STATX_BTIME, &status) == 0) {
        const TimeText full = TimeText::DateAndTime;
        // Some file systems set the mask but leave the birth time at zero.
        const bool hasBirthTime = (status.stx_mask & STATX_BTIME) && status.stx_btime.tv_sec != 0;
        created = hasBirthTime ? FormatTime(static_cast<std::time_t>(status.stx_btime.tv_sec), full)
                               : LXString(ids::kNotAvailable);
        modified = FormatTime(static_cast<std::time_t>(status.stx_mtime.tv_sec), full);
        accessed =
            FormatTime(static_cast<std::time_t>(status.stx_atime.tv_sec), TimeText::DateOnly);
    } else {
        location = LXString(ids::kNotPresent);
        created = modified = accessed = LXString(ids::kNotAvailable);
    }
    size = FileSizeText(card.fileSize);
    return 0;
}
