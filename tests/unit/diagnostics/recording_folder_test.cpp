#include "diagnostics/recording_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "diagnostics/recording.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace ts::diagnostics {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path fromUtf8(std::string_view s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

/// A program folder and a documents folder inside a fresh temporary folder whose name has
/// letters outside ASCII, as a user's folder may.
struct RecordingFolder : ::testing::Test {
    fs::path root;
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
            const fs::path dir = fs::temp_directory_path() /
                                 fromUtf8("turnscope-Tomaž Šuštar-" + std::to_string(random()));
            if (fs::create_directory(dir)) root = dir;
        }
        ASSERT_FALSE(root.empty());
        fs::create_directories(root / "program");
        fs::create_directories(root / "documents");
    }
    void TearDown() override {
        if (root.empty()) return;
        std::error_code ec;
        fs::permissions(root / "program", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
};

TEST_F(RecordingFolder, WritableProgramFolderIsUsedAsItIs) {
    EXPECT_EQ(chooseRecordingFolder(utf8(root / "program"), utf8(root / "documents")),
              utf8(root / "program"));
    EXPECT_FALSE(fs::exists(root / "documents" / "Turnscope"));
    // Finding that out leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(root / "program"));
}

TEST_F(RecordingFolder, MissingProgramFolderSendsRecordingsToTheDocuments) {
    const fs::path expected = root / "documents" / "Turnscope";
    // A folder that is not there cannot be written to either.
    EXPECT_EQ(chooseRecordingFolder(utf8(root / "gone"), utf8(root / "documents")), utf8(expected));
    EXPECT_TRUE(fs::is_directory(expected));
    // Again, with the subfolder already there.
    EXPECT_EQ(chooseRecordingFolder("", utf8(root / "documents")), utf8(expected));
}

TEST_F(RecordingFolder, ReadOnlyProgramFolderSendsRecordingsToTheDocuments) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's read-only flag does not stop new files on Windows";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to a read-only folder";
    const fs::path expected = root / "documents" / "Turnscope";
    fs::permissions(root / "program", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(chooseRecordingFolder(utf8(root / "program"), utf8(root / "documents")),
              utf8(expected));
#endif
}

TEST_F(RecordingFolder, DocumentsSubfolderThatCannotBeMadeIsAnError) {
    // A plain file where the documents folder should be.
    const fs::path file = root / "file";
    std::ofstream(file).put('x');
    try {
        chooseRecordingFolder(utf8(root / "gone"), utf8(file));
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(utf8(file / "Turnscope")), std::string::npos) << what;
    }
}

TEST_F(RecordingFolder, RecordingInTheChosenFolderReadsBack) {
    for (const fs::path& program : {root / "program", root / "gone"}) {
        const std::string folder = chooseRecordingFolder(utf8(program), utf8(root / "documents"));
        const std::string name = recordingFileName(folder, "PN1", "SN2", {2024, 1, 15, 9, 30, 45});
        {
            RecordingFile file;
            file.open(name);
            file.writeLine("1;x;");
        }
        const fs::path path = fromUtf8(name);
        EXPECT_TRUE(fs::exists(path)) << name;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), recordingHeader() + "\r\n1;x;\r\n");
    }
    EXPECT_TRUE(fs::exists(root / "program" / "TEST_PN1_SN2_20240115093045.csv"));
    EXPECT_TRUE(fs::exists(root / "documents" / "Turnscope" / "TEST_PN1_SN2_20240115093045.csv"));
}

}  // namespace
}  // namespace ts::diagnostics
