#include "diagnostics/recording_folder.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define TS_ACCESS _access
#define TS_W_OK 2
#else
#include <unistd.h>
#define TS_ACCESS ::access
#define TS_W_OK W_OK
#endif

namespace ts::diagnostics {

std::string chooseRecordingFolder(const std::string& programFolder,
                                  const std::string& documentsFolder) {
    if (!programFolder.empty() && TS_ACCESS(programFolder.c_str(), TS_W_OK) == 0) {
        return programFolder;
    }
    if (documentsFolder.empty()) return programFolder;  // nowhere else to go
    const std::filesystem::path folder =
        std::filesystem::path(documentsFolder) / kRecordingSubfolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw std::system_error(ec, "Cannot create folder " + folder.string());
    }
    return folder.string();
}

}  // namespace ts::diagnostics
