#include "diagnostics/recording_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace ts::diagnostics {
namespace {

namespace fs = std::filesystem;

struct RecordingFolder : ::testing::Test {
    fs::path root =
        fs::path(::testing::TempDir()) / ("turnscope-folder-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root / "program");
        fs::create_directories(root / "documents");
    }
    void TearDown() override {
        fs::permissions(root / "program", fs::perms::owner_all);
        fs::remove_all(root);
    }
};

TEST_F(RecordingFolder, WritableProgramFolderIsUsedAsItIs) {
    EXPECT_EQ(chooseRecordingFolder((root / "program").string(), (root / "documents").string()),
              (root / "program").string());
    EXPECT_FALSE(fs::exists(root / "documents" / "Turnscope"));
}

TEST_F(RecordingFolder, MissingProgramFolderSendsRecordingsToTheDocuments) {
    const fs::path expected = root / "documents" / "Turnscope";
    // A folder that is not there cannot be written to either.
    EXPECT_EQ(chooseRecordingFolder((root / "gone").string(), (root / "documents").string()),
              expected.string());
    EXPECT_TRUE(fs::is_directory(expected));
    // Again, with the subfolder already there.
    EXPECT_EQ(chooseRecordingFolder("", (root / "documents").string()), expected.string());
}

TEST_F(RecordingFolder, ReadOnlyProgramFolderSendsRecordingsToTheDocuments) {
#ifdef _WIN32
    // _access reports only that a folder exists, and a read-only attribute does not stop
    // writing into one: this needs a folder the user may not write to, which no test makes.
    GTEST_SKIP() << "no folder here that the user may not write to";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to a read-only folder";
#endif
    const fs::path expected = root / "documents" / "Turnscope";
    fs::permissions(root / "program", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(chooseRecordingFolder((root / "program").string(), (root / "documents").string()),
              expected.string());
}

TEST_F(RecordingFolder, DocumentsSubfolderThatCannotBeMadeIsAnError) {
    // A plain file where the documents folder should be.
    const fs::path file = root / "file";
    {
        std::FILE* f = std::fopen(file.string().c_str(), "w");
        std::fclose(f);
    }
    EXPECT_THROW(chooseRecordingFolder((root / "gone").string(), file.string()), std::system_error);
}

}  // namespace
}  // namespace ts::diagnostics
