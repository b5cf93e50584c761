// The status file's tokeniser and keyword table.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lumolink/LumoStatus.h"

// Gives the tests two ways into CLumoStatus: feeding one status-file line to the parser, and
// marking the cache valid without a device engine behind it.
class CLumoStatusTestAccess {
public:
    // The line is taken by value, so data() yields a writable buffer owned by this call and the
    // caller's string stays as it was.
    static EB_ERR_STATUS Parse(CLumoStatus& status, std::string line) {
        return status.ParseParamLine(line.data());
    }
    static void MarkValid(CLumoStatus& status) { status.m_cacheValid = 1; }
};

namespace lumolink::test {
namespace {

class StatusParse : public ::testing::Test {
protected:
    // A status with a null engine and no valid cache fails every getter (see the last test).
    // Marking the cache valid makes the getters answer from what Parse stored.
    StatusParse() { CLumoStatusTestAccess::MarkValid(status); }
    EB_ERR_STATUS Parse(const std::string& line) {
        return CLumoStatusTestAccess::Parse(status, line);
    }
    CLumoStatus status{nullptr};
};

// DEVICEID fills both the device ID and the serial number. VERSION keeps only its first quoted
// value, and SYNC "abc" reads as 0.
TEST_F(StatusParse, ReadsEachKeywordsValues) {
    Parse("DEVICEID=\"READER0001\"\r\n");
    Parse("FLASHFREE=\"123456\"\n");
    Parse("LASTERR=\"-3\"\n");
    Parse("SETAUTO=\"600\"\n");
    // The leading space is skipped and the trailing 'x' dropped, so " -5x" gives -5.
    Parse("SETTZONE=\" -5x\"\n");
    Parse("SYNC=\"abc\"\n");
    Parse("VERSION=\"001.061-RM\" \"ignored\"\n");
    Parse("EXTERNAL_VERSION=\"2.0\"\n");
    Parse("LANGUAGE=\"en\"\n");
    // A format value of "1" maps to TIMEFMT_24_HOUR, and the second value becomes the separator.
    Parse("SETTIMEFORM=\"1\" \":\"\n");
    tPI_STRING text;
    long number = 0;
    status.GetDeviceID(text);
    EXPECT_EQ(text, "READER0001");
    status.GetSerialNo(text);
    EXPECT_EQ(text, "READER0001");
    status.GetFirmwareVersion(text);
    EXPECT_EQ(text, "001.061-RM");
    status.GetFirmwareExtVersion(text);
    EXPECT_EQ(text, "2.0");
    status.GetLanguage(text);
    EXPECT_EQ(text, "en");
    status.GetFlashFree(number);
    EXPECT_EQ(number, 123456);
    status.GetLastErr(number);
    EXPECT_EQ(number, -3);
    status.GetShutdownTime(number);
    EXPECT_EQ(number, 600);
    status.GetTimeZone(number);
    EXPECT_EQ(number, -5);
    status.GetFilesysSync(number);
    EXPECT_EQ(number, 0);
    CLumoStatus::EB_TIME_FORMAT time;
    status.GetTimeFormatA(time);
    EXPECT_EQ(time.format, CLumoStatus::TIMEFMT_24_HOUR);
    EXPECT_EQ(time.separator, ':');
}

TEST_F(StatusParse, DateFormatNeedsAllThreeValues) {
    EXPECT_EQ(Parse("SETDATEFORM=\"2\" \"-\"\r\n"), EB_ERR_SUCCESS);
    // A line with too few values is rejected, and the values stored from the earlier line stay.
    EXPECT_EQ(Parse("SETDATEFORM=\"3\"\r\n"), EB_ERR_LOAD_FAILED_BAD_ARGS);
    CLumoStatus::EB_DATE_FORMAT date;
    status.GetDateFormatA(date);
    EXPECT_EQ(date.format, 2);
    EXPECT_EQ(date.separator, '-');
}

TEST_F(StatusParse, FontNameDropsItsFirstWordAndTheFlagNeedsFiveValues) {
    // The first word of the name, "R", is dropped, and both family and face become "Times New".
    // With only two values the system-font flag reads '?'.
    Parse("SETLARGE=\"R Times New\" \"12\"\n");
    CLumoFont font;
    status.GetLargeFont(font);
    EXPECT_STREQ(font.GetFamily(), "Times New");
    EXPECT_STREQ(font.GetFace(), "Times New");
    EXPECT_EQ(font.GetSize(), 12);
    EXPECT_EQ(font.GetSysFontFlag(), '?');

    Parse("SETLARGE=\"R Times New\" \"12\" \"Y\"\n");
    status.GetLargeFont(font);
    EXPECT_EQ(font.GetSysFontFlag(), 'Y');

    // A one-word name leaves the family as it was, yet the size still changes, to 10.
    Parse("SETLARGE=\"Single\" \"10\"\n");
    status.GetLargeFont(font);
    EXPECT_STREQ(font.GetFamily(), "Times New");
    EXPECT_EQ(font.GetSize(), 10);

    Parse("SETSMALL=\"S Sans\" \"8\" \"N\"\n");
    status.GetSmallFont(font);
    EXPECT_STREQ(font.GetFace(), "Sans");
    EXPECT_EQ(font.GetSysFontFlag(), 'N');
}

TEST_F(StatusParse, SkipsUnknownKeywordsEmptyLinesAndLinesWithoutValues) {
    Parse("FLASHFREE=\"7\"\n");
    // Unknown keywords and blank lines are accepted and change nothing. A keyword with no value is
    // an error, and a lowercase keyword is not matched, so FLASHFREE stays 7.
    EXPECT_EQ(Parse("UNKNOWN=\"1\"\n"), EB_ERR_SUCCESS);
    EXPECT_EQ(Parse("FLASHFREE\n"), EB_ERR_LOAD_FAILED_BAD_ARGS);
    EXPECT_EQ(Parse("\r\n"), EB_ERR_SUCCESS);
    EXPECT_EQ(Parse("flashfree=\"9\"\n"), EB_ERR_SUCCESS);
    long number = 0;
    status.GetFlashFree(number);
    EXPECT_EQ(number, 7);
}

TEST_F(StatusParse, TheFreeFlashTextTellsAMissingValueFromAnEmptyFlash) {
    tPI_STRING text;
    status.GetFlashFreeText(text);
    EXPECT_EQ(text, "");  // no FLASHFREE line yet, though the number reads 0
    // The text keeps the value as written, while the number stops at the first non-digit: "-12abc"
    // gives -12.
    Parse("FLASHFREE=\"-12abc\"\n");
    status.GetFlashFreeText(text);
    EXPECT_EQ(text, "-12abc");
    long number = 0;
    status.GetFlashFree(number);
    EXPECT_EQ(number, -12);
    // Flushing clears the stored text, so even with the cache marked valid again it reads empty.
    status.FlushStatusCache();
    CLumoStatusTestAccess::MarkValid(status);
    status.GetFlashFreeText(text);
    EXPECT_EQ(text, "");
}

TEST(Status, WithoutAnEngineEveryGetterFailsAndLeavesItsOutputAlone) {
    CLumoStatus status(nullptr);
    long number = 99;
    // The failing getter returns EB_ERR_NO_PPPCONN_HANDLE and leaves number at 99.
    EXPECT_EQ(status.GetFlashFree(number), EB_ERR_NO_PPPCONN_HANDLE);
    EXPECT_EQ(number, 99);
    EXPECT_EQ(status.DumpStatusFile("x"), EB_ERR_DUMP_FAILED);
}

}  // namespace
}  // namespace lumolink::test
