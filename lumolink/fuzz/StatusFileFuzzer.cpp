// The reader's status file on any bytes: every line is parsed as the link reads a fetched file,
// then every value is read back through the getters.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "lumolink/LumoStatus.h"

class CLumoStatusTestAccess {
public:
    static void Parse(CLumoStatus& status, std::FILE* file) {
        status.ParseStatusFile(file);
        status.m_cacheValid = 1;
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size() + (bytes.empty() ? 1 : 0), "r");
    if (file == nullptr) return 0;
    CLumoStatus status(nullptr);
    CLumoStatusTestAccess::Parse(status, file);
    std::fclose(file);

    tPI_STRING text;
    long number = 0;
    CLumoStatus::EB_DATE_FORMAT date;
    CLumoStatus::EB_TIME_FORMAT time;
    CLumoFont font;
    status.GetDeviceID(text);
    status.GetSerialNo(text);
    status.GetFirmwareVersion(text);
    status.GetFirmwareExtVersion(text);
    status.GetLanguage(text);
    status.GetFlashFree(number);
    status.GetLastErr(number);
    status.GetShutdownTime(number);
    status.GetTimeZone(number);
    status.GetFilesysSync(number);
    status.GetDateFormatA(date);
    status.GetTimeFormatA(time);
    status.GetLargeFont(font);
    status.GetSmallFont(font);
    return 0;
}
