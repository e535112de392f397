#include "diagnostics/recording_folder.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "diagnostics/native_file.h"

namespace ts::diagnostics {

namespace {

/// Whether a new file can be made in `folder`, found out by making one and removing it.
/// Asking for permission instead is not enough: on Windows a system folder refuses new
/// files through its access list, which the read-only flag that _waccess checks knows
/// nothing of.
bool canCreateFilesIn(const std::filesystem::path& folder) {
    std::random_device random;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::filesystem::path probe =
            folder / (".turnscope-write-check-" + std::to_string(random()));
        const native::Opened file = native::createFile(probe, native::Create::New);
        if (file.error == EEXIST) continue;  // an unlucky name: draw another
        if (file.fd < 0) return false;
        native::closeFile(file.fd);
        std::error_code ignored;
        std::filesystem::remove(probe, ignored);
        return true;
    }
    return false;
}

}  // namespace

std::string chooseRecordingFolder(const std::string& programFolder,
                                  const std::string& documentsFolder) {
    if (!programFolder.empty() && canCreateFilesIn(native::pathFromUtf8(programFolder))) {
        return programFolder;
    }
    if (documentsFolder.empty()) return programFolder;  // nowhere else to go
    const std::filesystem::path folder =
        native::pathFromUtf8(documentsFolder) / kRecordingSubfolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw std::system_error(ec, "Cannot create folder " + native::utf8FromPath(folder));
    }
    return native::utf8FromPath(folder);
}

}  // namespace ts::diagnostics
