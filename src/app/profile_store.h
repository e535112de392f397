#pragma once

#include <QObject>
#include <string>

#include "commission/profile.h"

namespace ts {

/// The profile of each part number as the user's settings keep it: the one place of a part
/// number's limits, which the mounting check's window and the commissioning window both read
/// and write. One store serves the program (shared()), so that each window hears when the other
/// has stored a profile and shows it.
///
/// A part number whose mounting-window limits were kept the old way (before profiles held
/// them) and that has no profile gets them as its profile's limits, once: its first load
/// writes them as its profile and removes the old keys.
class ProfileStore final : public QObject {
    Q_OBJECT
  public:
    static ProfileStore& shared();

    /// The profile stored for `partNumber` (its bare number), with that part number; the
    /// defaults when none is stored. What is stored is read by the profile's own rules; when
    /// they refuse it as a whole, each key they take is kept. An empty part number has the
    /// defaults and nothing stored.
    commission::Profile load(const std::string& partNumber);
    /// Stores `profile` as the profile of `partNumber`, and says so (stored()). A profile whose
    /// values cannot hold together (profileConflict()) is not stored: false.
    bool store(const std::string& partNumber, const commission::Profile& profile);

  signals:
    /// The profile of `partNumber` was stored.
    void stored(std::string partNumber);

  private:
    ProfileStore() = default;
};

}  // namespace ts
