#pragma once

#include <string>

namespace ts {

/// The program's message boxes. Each call is modal: it returns when the user closes
/// the box, and the window keeps handling its events (timer ticks too) meanwhile.
class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual void warning(const std::string& text) = 0;
    virtual void error(const std::string& text) = 0;
    virtual void information(const std::string& text) = 0;
    /// A question with Yes and No; true for Yes. No is what a box closed otherwise answers.
    virtual bool question(const std::string& text) = 0;
};

}  // namespace ts
