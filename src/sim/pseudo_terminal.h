#pragma once

#include <string>

namespace ts::sim {

/// One pseudo-terminal. The device reads and writes the master side; a host program
/// opens the slave by its path. The slave stays open here too, so that the master
/// keeps working while no host has it open. Move-only; closes both sides when destroyed.
class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { close(); }
    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    /// Opens a new pair: master non-blocking, slave raw (8N1, no echo, no processing) and at
    /// no rate (B0) until a host sets one.
    /// False with the reason in `error` when the system refuses.
    bool open(std::string& error);
    /// Closes both sides: the host's reads and writes fail and the path disappears.
    void close();

    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

/// Makes `link` a symbolic link to `target`, replacing an earlier link. Refuses (false,
/// reason in `error`) when `link` exists and is not a symbolic link.
bool pointLink(const std::string& link, const std::string& target, std::string& error);

/// Removes `link` if it is a symbolic link; anything else is left alone.
void removeLink(const std::string& link);

}  // namespace ts::sim
