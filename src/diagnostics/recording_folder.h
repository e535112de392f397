#pragma once

#include <string>

namespace ts::diagnostics {

/// Subfolder of the user's documents that takes the recordings when the program's own
/// folder is not writable (an installed program lives in a system folder).
inline constexpr const char* kRecordingSubfolder = "Turnscope";

/// The folder a new recording goes to: the program's own folder when the user may write
/// there, else `documentsFolder`/Turnscope, created on demand. Folders are UTF-8 text, the
/// one returned too. Throws std::system_error when that folder cannot be created.
std::string chooseRecordingFolder(const std::string& programFolder,
                                  const std::string& documentsFolder);

}  // namespace ts::diagnostics
