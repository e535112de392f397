/*
 * Tests the CSV recording. recordingFileName builds a path from folder, part, serial and start
 * time, and safeFileNamePart keeps encoder text inside the folder. recordingHeader and
 * recordingRow each give one line of 75 ';'-ended fields without a line end. RecordingFile writes
 * the header on open and each line with CR LF, each one on disk when the call returns. A failed
 * open or write throws std::system_error naming the file and leaves it closed, after which a write
 * throws std::logic_error.
 */
#include "diagnostics/recording.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/file_size_limit.h"
#include "util/text.h"
#include "util/ticks.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace ts::diagnostics {
namespace {

namespace fs = std::filesystem;

/// Fields of a line in which every field is followed by ";". A line not ending in ";"
/// yields an extra last field, so the count shows it.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ';') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // Text after the last ';' becomes a field only when it is not empty, so a trailing ';' adds no
    // empty field: "a;;b;" gives a, an empty field, then b.
    if (!field.empty()) fields.push_back(field);
    return fields;
}

const DateTime kMorning{2024, 1, 15, 9, 30, 45};

TEST(RecordingFileName, BuildsFolderPartSerialAndTimestamp) {
    struct Case {
        std::string folder;
        std::string part;
        std::string serial;
        DateTime start;
        std::string expected;
    };
    // The name is the folder, "TEST_", part, "_", serial, "_", a 14-digit timestamp and ".csv". A
    // '/' is added only when the folder ends in neither '/' nor '\', and an empty folder gets
    // none. Empty part and serial keep their underscores, giving "TEST___". The year is padded to
    // four digits, so 5 prints as 0005.
    const Case cases[] = {
        {"/opt/ts/", "PN1", "SN2", kMorning, "/opt/ts/TEST_PN1_SN2_20240115093045.csv"},
        {"/opt/ts/",
         "PN1",
         "SN2",
         {2024, 1, 15, 0, 0, 0},
         "/opt/ts/TEST_PN1_SN2_20240115000000.csv"},
        {"/opt/ts/", "", "", kMorning, "/opt/ts/TEST___20240115093045.csv"},
        {"/opt/ts", "PN1", "SN2", kMorning, "/opt/ts/TEST_PN1_SN2_20240115093045.csv"},
        {"C:\\Tools\\", "PN1", "SN2", kMorning, "C:\\Tools\\TEST_PN1_SN2_20240115093045.csv"},
        {"", "PN1", "SN2", kMorning, "TEST_PN1_SN2_20240115093045.csv"},
        {"/",
         "KR106-19M",
         "000123",
         {1999, 12, 31, 23, 59, 59},
         "/TEST_KR106-19M_000123_19991231235959.csv"},
        {"/", "A", "B", {5, 2, 3, 4, 5, 6}, "/TEST_A_B_00050203040506.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recordingFileName(c.folder, c.part, c.serial, c.start), c.expected);
    }
}

TEST(RecordingFileName, EncoderTextCannotLeaveTheFolder) {
    struct Case {
        std::string text;
        std::string safe;
    };
    // Separators, ':', '*', '?', '<', '>', '|', '"', NUL, controls below 0x20 and 0x7F each become
    // '_'. Spaces, bytes from 0x80 up and a bare ".." pass as they are.
    const Case cases[] = {
        {"KR106-19M  1.0", "KR106-19M  1.0"},
        {"../../etc/x", ".._.._etc_x"},
        {"a\\b", "a_b"},
        {"c:d*?", "c_d__"},
        {"<x>|\"y\"", "_x___y_"},
        {std::string("n\0l", 3), "n_l"},
        {"tab\there\r\n\x1F\x7F", "tab_here____"},
        {"\xCE\xA9-\x80", "\xCE\xA9-\x80"},
        {"..", ".."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safeFileNamePart(c.text), c.safe);
        const std::string name = recordingFileName("/rec/", c.text, c.text, kMorning);
        EXPECT_EQ(name, "/rec/TEST_" + c.safe + "_" + c.safe + "_20240115093045.csv");
        // The last separator sits at index 4, the one ending "/rec/", so no separator came from
        // the encoder text, and ".." stays inside a longer name.
        EXPECT_EQ(name.find_last_of("/\\"), 4u) << name;
    }
}

TEST(RecordingFileName, RejectsImpossibleDateTimes) {
    // Years outside 0 to 9999 throw, as do a month, day, hour or minute out of range. A second of
    // 60 is accepted, as the last line shows, while 61 throws.
    const DateTime bad[] = {{10000, 1, 1, 0, 0, 0}, {-1, 1, 1, 0, 0, 0},    {2024, 0, 1, 0, 0, 0},
                            {2024, 13, 1, 0, 0, 0}, {2024, 1, 32, 0, 0, 0}, {2024, 1, 1, 24, 0, 0},
                            {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 61}};
    for (const DateTime& t : bad) EXPECT_THROW(recordingTimestamp(t), std::out_of_range);
    EXPECT_EQ(recordingTimestamp({2016, 12, 31, 23, 59, 60}), "20161231235960");
}

TEST(RecordingHeader, Has75FieldsEndingWithMis56) {
    const std::string header = recordingHeader();
    // 19 fixed names, then MIS1 to MIS56, each followed by ';', make 467 characters.
    EXPECT_EQ(header.size(), 467u);
    ASSERT_EQ(header.back(), ';');
    const auto fields = fieldsOf(header);
    ASSERT_EQ(fields.size(), 75u);
    const std::vector<std::string> fixed(fields.begin(), fields.begin() + 19);
    EXPECT_EQ(fixed, (std::vector<std::string>{"Time(ms)", "RX", "MT", "ST", "Error", "Status",
                                               "Supply", "Signal", "Temperature", "CodeA", "CodeB",
                                               "ResetCnt", "CycleTime(clks)", "DecodSelect",
                                               "AbsPos", "McuTemp", "Vdda", "DcdTrs", "DcdWrn"}));
    for (int i = 1; i <= 56; ++i) {
        // Field 18 + i is MIS i, so MIS1 is field 19 and MIS56 is the last, field 74.
        EXPECT_EQ(fields[static_cast<std::size_t>(18 + i)], "MIS" + std::to_string(i));
    }
    // The header carries no line end; RecordingFile adds CR LF when writing, as the file tests
    // show.
    EXPECT_EQ(header.find('\r'), std::string::npos);
}

/// A decoded frame with known values in every field the row shows.
DebugRecord knownRecord(std::uint16_t codeA, std::uint16_t codeB) {
    // The frame is built by 0-based index, so a FrameBuilder position p is index p - 1 here:
    // sample k's high byte sits at 2k - 1.
    ByteString frame(129, 0);
    frame[0] = 'D';
    for (int k = 1; k <= 53; ++k) {
        const auto v =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(k % 2 ? -k * 7 : k * 7));
        frame[static_cast<std::size_t>(2 * k - 1)] = static_cast<std::uint8_t>(v >> 8);
        frame[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(v & 0xFF);
    }
    const std::uint8_t tail[] = {0xFF,
                                 0xFF,
                                 0xFF,
                                 0xFF,  // absolutePosition 108..111
                                 0x00,
                                 0x00,  // unused 112..113
                                 0x09,  // decodeSelect 114
                                 static_cast<std::uint8_t>(codeA >> 8),
                                 static_cast<std::uint8_t>(codeA),
                                 static_cast<std::uint8_t>(codeB >> 8),
                                 static_cast<std::uint8_t>(codeB),
                                 0x00,
                                 0x00,  // unused 119..120
                                 0x01,
                                 0x2C,  // mcuTemperature 300
                                 0xFF,
                                 0xFE,  // cycleTime 65534
                                 0x80,
                                 0x01,  // Status
                                 0x0C,
                                 0xE4,   // supply 3300
                                 0xC8};  // resetCount 200
    // Index 107 is position 108, where the absolute position starts, so the tail fills the frame
    // to its last byte.
    std::copy(std::begin(tail), std::end(tail), frame.begin() + 107);
    DebugRecord rec;
    decodeDebugFrame(frame, rec);
    return rec;
}

TEST(RecordingRow, FieldsFollowTheHeader) {
    // The poll values fill RX, MT, ST, Signal and Temperature, as the expected row shows.
    const PollValues poll{"640102030405", -5, 123456, 65535, -40};
    const std::string row = recordingRow(2500, poll, knownRecord(0x01FF, 0x0200));
    ASSERT_EQ(row.back(), ';');
    const auto fields = fieldsOf(row);
    ASSERT_EQ(fields.size(), 75u);
    const std::vector<std::string> fixed(fields.begin(), fields.begin() + 19);
    // Status 0x8001 prints as 16 binary digits and each code word as 9. The absolute position
    // 0xFFFFFFFF prints unsigned as 4294967295.
    EXPECT_EQ(fixed, (std::vector<std::string>{"2500", "640102030405", "-5", "123456", "xx",
                                               "1000000000000001", "0", "65535", "-40", "111111111",
                                               "000000000", "200", "65534", "9", "4294967295",
                                               "300", "3300", "255", "255"}));
    for (int k = 1; k <= 53; ++k) {
        // Fields 19 to 71 hold samples 1 to 53. Fields 72 to 74, for MIS54 to MIS56, are 0, since
        // the frame fills only 53 samples.
        EXPECT_EQ(fields[static_cast<std::size_t>(18 + k)], std::to_string(k % 2 ? -k * 7 : k * 7));
    }
    EXPECT_EQ(fields[72], "0");
    EXPECT_EQ(fields[73], "0");
    EXPECT_EQ(fields[74], "0");
    EXPECT_EQ(row.find('\n'), std::string::npos);
}

TEST(RecordingRow, CodeWordsAlwaysNineBits) {
    struct Case {
        std::uint16_t code;
        std::string bits;
    };
    // Only the low 9 bits print, with leading zeros: 0x0200 sets bit 9 alone and prints as nine
    // zeros, and 0x0013 prints as 000010011.
    for (const Case& c : {Case{0x01FF, "111111111"}, Case{0x0200, "000000000"},
                          Case{0xFFFF, "111111111"}, Case{0x0013, "000010011"}}) {
        const auto fields = fieldsOf(recordingRow(0, {}, knownRecord(c.code, c.code)));
        EXPECT_EQ(fields[9], c.bits);
        EXPECT_EQ(fields[10], c.bits);
    }
}

TEST(RecordingRow, ExtremeValuesPrintPlainly) {
    const PollValues poll{"", -32768, 2147483647, 0, -128};
    // Values at their type's limits print as plain decimals, and an all-zero status still prints
    // its 16 zeros.
    const auto fields = fieldsOf(recordingRow(4294967295u, poll, DebugRecord{}));
    ASSERT_EQ(fields.size(), 75u);
    EXPECT_EQ(fields[0], "4294967295");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "-32768");
    EXPECT_EQ(fields[3], "2147483647");
    EXPECT_EQ(fields[5], "0000000000000000");
    EXPECT_EQ(fields[8], "-128");
}

TEST(RecordDuration, WholeSecondsHalfToEven) {
    struct Case {
        std::uint32_t ms;
        std::uint32_t seconds;
    };
    // Milliseconds round to whole seconds, with a half going to the even second: 500 gives 0, 1500
    // gives 2, 2500 gives 2 and 3500 gives 4. The largest uint32_t, 4294967295, gives 4294967.
    for (const Case& c :
         {Case{0, 0}, Case{499, 0}, Case{500, 0}, Case{501, 1}, Case{1500, 2}, Case{2500, 2},
          Case{3500, 4}, Case{3499, 3}, Case{4294967295u, 4294967}}) {
        EXPECT_EQ(recordDurationSeconds(c.ms), c.seconds) << c.ms;
    }
}

TEST(RecordDuration, SurvivesATickCounterWrap) {
    const std::uint32_t start = 0xFFFFFC18u;  // 1000 ms before the wrap
    // ticksSince counts forward across the wrap: from 2^32 - 1000 to 1500 is 1000 + 1500 = 2500
    // ms, which rounds half to even to 2 seconds.
    EXPECT_EQ(recordDurationSeconds(ticksSince(start, 1500)), 2u);
    EXPECT_EQ(recordingRow(ticksSince(start, 1500), {}, {}).substr(0, 5), "2500;");
    EXPECT_EQ(recordDurationLine(2), "Record duration: 2 sec.");
}

/// `p` as UTF-8 text, the way the program passes paths around.
std::string utf8(const fs::path& p) {
    // u8string gives the path's text as UTF-8 whatever the native encoding, and its char8_t units
    // are copied byte for byte.
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

/// A path from UTF-8 text.
fs::path fromUtf8(std::string_view s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

/// A fresh folder under the system's temporary folder, named `prefix` plus a random suffix.
fs::path makeTemporaryFolder(std::string_view prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // create_directory returns false when the folder already exists, so a taken name draws
        // again; after 100 taken names the helper throws.
        const fs::path dir =
            fs::temp_directory_path() / fromUtf8(std::string(prefix) + std::to_string(random()));
        if (fs::create_directory(dir)) return dir;
    }
    throw std::runtime_error("no fresh temporary folder");
}

/// A fresh temporary folder per test, removed afterwards. Its name has letters outside
/// ASCII, as a user's folder may, so every test here also shows that such names work.
class RecordingFileTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = makeTemporaryFolder("turnscope-rec-Tomaž Šuštar-"); }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing when removal fails.
        fs::remove_all(dir_, ec);
    }

    static std::string contents(const fs::path& p) {
        // Binary mode keeps CR LF as written, so the comparisons see the line ends.
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

// The file is read back through a separate stream after each call, so a line still held in
// RecordingFile's buffer would fail the comparison.
TEST_F(RecordingFileTest, EachLineIsOnDiskBeforeWriteReturns) {
    const fs::path path = dir_ / "TEST_a_b_20240115093045.csv";
    const std::string name = utf8(path);
    RecordingFile file;
    file.open(name);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.fileName(), name);
    const std::string header = recordingHeader() + "\r\n";
    EXPECT_EQ(contents(path), header);
    file.writeLine("1;x;");
    EXPECT_EQ(contents(path), header + "1;x;\r\n");
    file.writeLine("2;y;");
    EXPECT_EQ(contents(path), header + "1;x;\r\n2;y;\r\n");
    file.close();
    EXPECT_FALSE(file.isOpen());
    // A second close is allowed and changes nothing on disk.
    EXPECT_NO_THROW(file.close());
    EXPECT_EQ(contents(path), header + "1;x;\r\n2;y;\r\n");
}

TEST_F(RecordingFileTest, OpeningReplacesAnEarlierFile) {
    const fs::path name = dir_ / "same.csv";
    {
        std::ofstream old(name, std::ios::binary);
        old << std::string(2000, 'z');
    }
    {
        RecordingFile file;
        file.open(utf8(name));
        file.writeLine("row;");
    }  // the destructor closes
    // The 2000 earlier bytes are gone, not partly overwritten: open truncates.
    EXPECT_EQ(contents(name), recordingHeader() + "\r\nrow;\r\n");
}

TEST_F(RecordingFileTest, OpenAgainClosesThePreviousFile) {
    RecordingFile file;
    file.open(utf8(dir_ / "one.csv"));
    file.open(utf8(dir_ / "two.csv"));
    file.writeLine("r;");
    // Opening a second file leaves the first with its header only, and the later line goes to the
    // second.
    EXPECT_EQ(contents(dir_ / "one.csv"), recordingHeader() + "\r\n");
    EXPECT_EQ(contents(dir_ / "two.csv"), recordingHeader() + "\r\nr;\r\n");
}

/// The one file in `dir`.
fs::path onlyFileIn(const fs::path& dir) {
    const std::vector<fs::path> entries{fs::directory_iterator(dir), fs::directory_iterator()};
    // Any count but one records a failure and gives an empty path, so the caller's checks fail too
    // rather than read some other file.
    if (entries.size() != 1) {
        ADD_FAILURE() << entries.size() << " entries in " << utf8(dir);
        return {};
    }
    return entries.front();
}

TEST_F(RecordingFileTest, NonAsciiNameIsTheNameOnDisk) {
    // Part and serial numbers as the encoder may send them, in a folder like the user's.
    const std::string name = recordingFileName(utf8(dir_), "Ω-ž", "日本", kMorning);
    {
        RecordingFile file;
        file.open(name);
        file.writeLine("1;x;");
    }
    const fs::path onDisk = onlyFileIn(dir_);
    // Comparing with the name decoded from UTF-8 shows that open takes the name as UTF-8 text.
    EXPECT_EQ(onDisk.filename(), fromUtf8("TEST_Ω-ž_日本_20240115093045.csv"));
    EXPECT_EQ(onDisk, fromUtf8(name));
    EXPECT_EQ(contents(onDisk), recordingHeader() + "\r\n1;x;\r\n");
}

TEST_F(RecordingFileTest, EncoderBytesThatAreNotUtf8StillMakeAFile) {
    // Bytes 0x80, 0xFF and 0xC5 here are not valid UTF-8. The file is found as the folder's only
    // entry, since its name on disk is not compared.
    const std::string name = recordingFileName(utf8(dir_), "PN\x80", "\xFF\xC5", kMorning);
    {
        RecordingFile file;
        ASSERT_NO_THROW(file.open(name));
        file.writeLine("1;x;");
    }
    EXPECT_EQ(contents(onlyFileIn(dir_)), recordingHeader() + "\r\n1;x;\r\n");
}

TEST_F(RecordingFileTest, CreateFailureNamesTheFileAndTheReason) {
    struct Case {
        std::string name;
        int error;
    };
    // A path through a missing folder fails with ENOENT; naming the folder itself fails with
    // EISDIR on POSIX and EACCES on Windows.
    const Case cases[] = {
        {utf8(dir_ / "missing" / "rec.csv"), ENOENT},
#ifdef _WIN32
        {utf8(dir_), EACCES},
#else
        {utf8(dir_), EISDIR},
#endif
    };
    for (const Case& c : cases) {
        RecordingFile file;
        try {
            file.open(c.name);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const std::system_error& e) {
            // The errno value is kept as the error code, and what() names both the file and
            // strerror's text for that code.
            EXPECT_EQ(e.code().value(), c.error);
            const std::string what = e.what();
            EXPECT_NE(what.find(c.name), std::string::npos) << what;
            EXPECT_NE(what.find(std::strerror(c.error)), std::string::npos) << what;
        }
        EXPECT_FALSE(file.isOpen());
    }
}

TEST_F(RecordingFileTest, WriteFailureOnAFullDevice) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    RecordingFile file;
    try {
        // /dev/full accepts the open but fails the first write, the header's, with ENOSPC, so open
        // itself throws.
        file.open("/dev/full");  // the header write fails
        ADD_FAILURE() << "no error writing to /dev/full";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
        const std::string what = e.what();
        EXPECT_NE(what.find("/dev/full"), std::string::npos) << what;
        EXPECT_NE(what.find(std::strerror(ENOSPC)), std::string::npos) << what;
    }
    EXPECT_FALSE(file.isOpen());
    // After a write error the file is closed, and writing to a closed file throws
    // std::logic_error.
    EXPECT_THROW(file.writeLine("x;"), std::logic_error);
}

TEST_F(RecordingFileTest, FullDiskLeavesOnlyWholeLines) {
#ifdef _WIN32
    GTEST_SKIP() << "the file size limit that stands in for a full disk is POSIX only";
#else
    const std::string header = recordingHeader() + "\r\n";
    const std::string row =
        recordingRow(2500, {"640102030405", -5, 123456, 65535, -40}, knownRecord(0x01FF, 0x0200));
    // rowSize counts the CR LF each row gets on disk.
    const std::size_t rowSize = row.size() + 2;
    // Where the disk runs full: inside the header, right after it, inside a row, right
    // after a row.
    const std::size_t limits[] = {100, header.size(), header.size() + 2 * rowSize + rowSize / 2,
                                  header.size() + 3 * rowSize};
    // header here includes its CR LF, so header.size() is where the first row starts. 100 stops
    // inside the header, header.size() right after it, the third value halfway through the third
    // row, and the last right after the third row.
    for (const std::size_t limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const fs::path name = dir_ / ("limit" + std::to_string(limit) + ".csv");
        RecordingFile file;
        std::size_t rowsWritten = 0;
        bool headerWritten = false;
        try {
            // The limit holds only inside this try block; leaving the block lifts it before the
            // file is read below.
            const test::FileSizeLimit full(static_cast<rlim_t>(limit));
            file.open(utf8(name));
            // Set only once open has returned, so only once the header was written whole.
            headerWritten = true;
            // Writes until one fails; 100 rows lie far past every limit.
            for (; rowsWritten < 100; ++rowsWritten) file.writeLine(row);
            ADD_FAILURE() << "no error from a full disk";
        } catch (const std::system_error& e) {
            // A write past the file size limit fails with EFBIG.
            EXPECT_EQ(e.code().value(), EFBIG);
            const std::string what = e.what();
            EXPECT_NE(what.find(utf8(name)), std::string::npos) << what;
        }
        EXPECT_FALSE(file.isOpen());
        EXPECT_THROW(file.writeLine(row), std::logic_error);

        std::string expected;
        if (headerWritten) expected = header;
        for (std::size_t i = 0; i < rowsWritten; ++i) expected += row + "\r\n";
        EXPECT_EQ(contents(name), expected);
        EXPECT_LE(expected.size(), limit);
        // Together the two checks pin the contents. Every whole line that fit is kept, the failed
        // line left nothing behind, and one more line would have passed the limit. With the last
        // limit, the header plus 3 rows equals it exactly, so the fourth row fails.
        EXPECT_GT(expected.size() + (headerWritten ? rowSize : header.size()), limit);
    }
#endif
}
}  // namespace
}  // namespace ts::diagnostics
