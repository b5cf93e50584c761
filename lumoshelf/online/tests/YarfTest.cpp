/*
 * Checks the yarf message reader and writer. CYarfInMessage parses a reply's text into its type,
 * scalars, tables and the files that scalars name, and text before begin_message, such as an HTTP
 * header, raises no error. It reports each bad line both through the events and in its error list.
 * CYarfOutMessage builds a request's lines and appends the files section. The tests pin the exact
 * error texts, the bounds on fields, scalars and kept errors, how a bad or cut file size is
 * handled, and when parsed files are written to disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "RecordingEvents.h"
#include "online/YarfInMessage.h"
#include "online/YarfOutMessage.h"
#include "testing/TempFolder.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Parses the text once, on construction, while events records every message the reader reports.
struct Read {
    RecordingEvents events;
    CYarfInMessage message{&events};
    explicit Read(const std::string& text) { message.Parse(text.data(), text.size()); }
};

TEST(YarfReader, ReadsTypeScalarsFilesAndTables) {
    // A message with only its type has no scalars, files or tables.
    Read ping("begin_message|ping\n");
    EXPECT_EQ(ping.message.Type(), "ping");
    EXPECT_THAT(ping.message.Scalars(), IsEmpty());
    EXPECT_THAT(ping.message.Files(), IsEmpty());
    EXPECT_THAT(ping.message.Tables(), IsEmpty());

    // Scalar a is given twice and the last value wins. Scalars code and other name files upd and
    // skip, so Files() is keyed by the scalar's name, and the file unknown, which no scalar names,
    // is passed over. A file's bytes follow its size line directly, with no line feed of their
    // own, and the row 1||3 is expected to hold only its first value.
    Read reply(
        "HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\nbegin_message|software_update\n"
        "s|a|8s|x\ns|a|8s|y\ns|code|file|upd\ns|other|file|skip\n"
        "begin_table|books\ntypes|8s|8s|8s\nr|1||3\nr|a|b|c\nend_table\n"
        "begin_files\nfile|upd|3\nABCfile|unknown|4\n1234file|skip|2\r\nxyend_files\n"
        "s|after|8s|files\n");
    EXPECT_THAT(reply.message.Errors(), IsEmpty());
    EXPECT_EQ(reply.message.GetScalar("a"), "y");
    EXPECT_EQ(reply.message.GetScalar("code"), "upd");
    // A scalar after end_files is still read, and a name never given reads as empty.
    EXPECT_EQ(reply.message.GetScalar("after"), "files");
    EXPECT_EQ(reply.message.GetScalar("missing"), "");
    ASSERT_EQ(reply.message.Files().count("code"), 1u);
    EXPECT_EQ(reply.message.Files().at("code").bytes, "ABC");
    EXPECT_EQ(reply.message.Files().at("other").bytes, "xy");  // a size with a sender's CR
    const CYarfTable& books = reply.message.Tables().at("books");
    EXPECT_THAT(books.Types(), ElementsAre("8s", "8s", "8s"));
    ASSERT_EQ(books.RowCount(), 2u);
    EXPECT_THAT(books.Rows(), ElementsAre(ElementsAre("1"), ElementsAre("a", "b", "c")));
}

// Each bad line costs one message and is skipped; the rest of the message is still read.
TEST(YarfReader, BadLinesAreReportedOnceAndSkipped) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"s|a|8s|\n", "no scalar value after yarf scalar tag"},
        {"s|a|9s|v\n", "no type tag after yarf scalar tag, expected (8s) or (file), got (9s)"},
        {"s||8s|v\n", "no scalar name after yarf scalar tag"},
        {"begin_message|\n", "no yarf type after begin_message tag"},
        {"begin_table|\n", "no table name after yarf table tag"},
        {"begin_files\nfile||3\nabc\nend_files\n", "no filename after yarf file tag"},
        {"begin_files\nnope|x\nend_files\n", "unexpected yarf tag, got (nope), expected (file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The scalar appended after each bad text shows that reading goes on past the error; a
        // stays empty because a bad scalar is not stored.
        Read read(std::string(c.text) + "s|later|8s|kept\n");
        EXPECT_THAT(read.message.Errors(), ElementsAre(c.error));
        // Every kept error also reaches the events, prefixed with "message: ".
        EXPECT_THAT(read.events.Seen("message: "), ElementsAre(c.error));
        EXPECT_EQ(read.message.GetScalar("later"), "kept");
        EXPECT_EQ(read.message.GetScalar("a"), "");
    }
}

// A size that is not a plain decimal inside the data ends the files section: the lines after it
// are read as ordinary lines, and nothing is read twice or past the end.
TEST(YarfReader, ABadFileSizeEndsTheFilesSection) {
    // The sizes are negative, followed by letters, empty, larger than what follows (99), and past
    // the range of a 64-bit size.
    for (const char* size : {"-50", "12abc", "", "99", "18446744073709551617"}) {
        SCOPED_TRACE(size);
        Read read("s|code|file|upd\nbegin_files\nfile|upd|" + std::string(size) +
                  "\ns|later|8s|kept\nfile|upd|3\nABC\n");
        // Only one error is raised: the later file line is read outside the files section and adds
        // neither a file nor an error.
        EXPECT_THAT(read.message.Errors(), ElementsAre("no file size after yarf file tag"));
        EXPECT_EQ(read.message.GetScalar("later"), "kept");
        EXPECT_THAT(read.message.Files(), IsEmpty());
    }
}

TEST(YarfReader, NeverReadsPastItsData) {
    // Five bytes are promised but only two follow, so no file is kept.
    const std::string text = "s|code|file|upd\nbegin_files\nfile|upd|5\nAB";
    Read read(text);
    EXPECT_THAT(read.message.Files(), IsEmpty());
    // A last line without its line feed is not read.
    Read cut("s|a|8s|x\ns|b|8s|y");
    EXPECT_EQ(cut.message.GetScalar("a"), "x");
    EXPECT_EQ(cut.message.GetScalar("b"), "");
    // A table without its end and a row without a table leave nothing behind.
    Read open("r|1|2\nbegin_table|t\nr|0\ntypes|8s\nr|1\n");
    EXPECT_THAT(open.message.Tables(), IsEmpty());
    EXPECT_THAT(open.message.Errors(), IsEmpty());
}

TEST(YarfReader, BoundsWhatALineAndAReplyMayHold) {
    std::string values;
    // values holds exactly kMostFields fields, so the first row is at the limit and the second,
    // with one more, is refused and left out of the table.
    for (std::size_t i = 0; i < CYarfInMessage::kMostFields; ++i) values += "|v";
    Read rows("begin_table|t\ntypes|8s\nr" + values + "\nr" + values + "|w\nend_table\n");
    EXPECT_THAT(rows.message.Errors(),
                ElementsAre("too many fields in a yarf line, at most (1024)"));
    EXPECT_EQ(rows.message.Tables().at("t").RowCount(), 1u);

    std::string scalars;
    // This is one scalar more than kMostScalars, so the last new name is refused with one error,
    // while n0, already held, can still take a new value.
    for (std::size_t i = 0; i <= CYarfInMessage::kMostScalars; ++i)
        scalars += "s|n" + std::to_string(i) + "|8s|v\n";
    Read many(scalars + "s|n0|8s|again\n");
    EXPECT_EQ(many.message.Scalars().size(), CYarfInMessage::kMostScalars);
    EXPECT_EQ(many.message.GetScalar("n0"), "again");
    EXPECT_THAT(many.message.Errors(), ElementsAre("too many yarf scalars, at most (4096)"));

    // Only the first bad lines are kept and shown; the rest are counted.
    std::string bad;
    // Fifty scalar lines with nothing after the tag, each one error.
    for (int i = 0; i < 50; ++i) bad += "s\n";
    Read flood(bad);
    EXPECT_EQ(flood.message.Errors().size(), CYarfInMessage::kMostErrorsKept);
    EXPECT_EQ(flood.events.Seen("message: ").size(), CYarfInMessage::kMostErrorsKept);
    EXPECT_EQ(flood.message.ErrorCount(), 50u);
}

TEST(YarfReader, ErrorTextsAreCutTo259Characters) {
    // The error text quotes the 300-character type tag and would run past the limit; both the
    // reader's error list and the exception's Text() are cut to 259 characters.
    const std::string type(300, 't');
    Read read("s|a|" + type + "|v\n");
    ASSERT_EQ(read.message.Errors().size(), 1u);
    EXPECT_EQ(read.message.Errors()[0].size(), 259u);
    EXPECT_EQ(CYarfInMessageException(std::string(300, 'x')).Text().size(), 259u);
}

// SaveFiles() writes each file whose scalar has a path from SetFileName and returns how many it
// wrote in that call. A file written once is not written again, a name with no file behind it is
// ignored, and a file whose write failed stays pending and is reported once through the events.
TEST(YarfReader, SavesEachNamedFileOnceAndKeepsAFailedOne) {
    lumotest::TempFolder folder;
    Read read(
        "s|code|file|upd\ns|title|file|book\nbegin_files\nfile|upd|3\nABCfile|book|2\nxy"
        "end_files\n");
    EXPECT_EQ(read.message.SaveFiles(), 0);  // no save path yet: nothing to write
    read.message.SetFileName("code", folder / "code");
    read.message.SetFileName("nothing", folder / "nothing");
    EXPECT_EQ(read.message.SaveFiles(), 1);
    EXPECT_EQ(lumotest::ReadFile(folder / "code"), "ABC");

    // The window's change survives the next call, showing that code is not written a second time.
    lumotest::WriteFile(folder / "code", "changed by the window");
    // A path into a folder that does not exist makes the write fail; with a good path the next
    // call writes it.
    read.message.SetFileName("title", folder / "missing-folder/book.lx");
    EXPECT_EQ(read.message.SaveFiles(), 0);
    EXPECT_EQ(lumotest::ReadFile(folder / "code"), "changed by the window");
    ASSERT_EQ(read.events.Seen("message: ").size(), 1u);
    EXPECT_THAT(read.events.Seen("message: ")[0], ::testing::StartsWith("Caught file exception ("));

    read.message.SetFileName("title", folder / "book.lx");
    EXPECT_EQ(read.message.SaveFiles(), 1);
    EXPECT_EQ(lumotest::ReadFile(folder / "book.lx"), "xy");
}

// AddScalar drops bars and line feeds from a value, so a|b\nc becomes abc. AddFile writes a file
// scalar holding the file's name without folder or extension, then puts its raw bytes, here 5 with
// a line feed and a bar inside, after a size line and right before end_files. An unreadable file
// gets its scalar but no files entry, plus one message through the events.
TEST(YarfWriter, WritesTheExactLinesAndTheFilesSection) {
    lumotest::TempFolder folder;
    const std::string update = folder.Write("update.bin", std::string("A\nB|C", 5));
    RecordingEvents events;
    CYarfOutMessage message(&events);
    message.BeginMessage("software_update");
    message.AddScalar("count", "2");
    message.AddScalar("odd", "a|b\nc");
    message.AddFile("code", update);
    message.AddFile("gone", folder / "missing.bin");
    message.EndMessage();
    EXPECT_EQ(message.Detach(),
              std::string("begin_message|software_update\ns|count|8s|2\ns|odd|8s|abc\n"
                          "s|code|file|update\ns|gone|file|missing\nbegin_files\nfile|update|5\n"
                          "A\nB|Cend_files\n"));
    EXPECT_THAT(events.Seen("message: "),
                ElementsAre(::testing::StartsWith("Caught file exception (2): (")));
    // Detach() hands over the text and leaves the message empty.
    EXPECT_EQ(message.Text(), "");

    // A message made without events and holding no files gets no files section.
    CYarfOutMessage plain;
    plain.BeginMessage("ping");
    plain.AddScalar("a", "b");
    plain.EndMessage();
    EXPECT_EQ(plain.Text(), "begin_message|ping\ns|a|8s|b\n");
}

}  // namespace
