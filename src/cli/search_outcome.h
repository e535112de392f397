#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/port_catalog.h"

namespace ts::cli {

/// The platform's port catalogue as a command's search uses it, noting how each port went:
/// opened (and so it did not answer, when the search found nothing), or why it did not open.
/// What is opened, and how, is the platform's alone.
class NotingPortCatalog final : public PortCatalog {
  public:
    explicit NotingPortCatalog(PortCatalog& ports) : ports_(ports) {}
    std::vector<PortEntry> entries() override { return ports_.entries(); }
    std::unique_ptr<SerialLine> open(const std::string& path) override;
    OpenFailure lastOpenFailure() const override { return ports_.lastOpenFailure(); }

    /// How the last try of `path` went: no value when it opened, the cause when it did not;
    /// null when the search has not tried it.
    const std::optional<OpenFailure>* outcome(const std::string& path) const;

  private:
    PortCatalog& ports_;
    std::map<std::string, std::optional<OpenFailure>> outcomes_;
};

/// Why a port gave no encoder: `failure` when it did not open (the cause), otherwise it did
/// not answer: "no answer at 921600 bit/s" when the search tried `searchRate` only (0: all),
/// "no answer at any rate".
std::string portOutcomeText(const std::optional<OpenFailure>& failure, std::uint32_t searchRate);

}  // namespace ts::cli
