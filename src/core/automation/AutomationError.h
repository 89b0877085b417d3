#pragma once
// A failure of the automation layer: no apartment, a class that cannot be created, a missing
// interface or method, or a method that returned a failure code.
#include <stdexcept>
#include <string>

#include "automation/AutomationAbi.h"

namespace tellmark {

class AutomationError : public std::runtime_error {
  public:
    AutomationError(tmResult code, const std::string& what)
        : std::runtime_error(what), code_(code) {}
    tmResult code() const { return code_; }

  private:
    tmResult code_;
};

}  // namespace tellmark
