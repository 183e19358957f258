// What an operation that gives back nothing else reports: ok, or the one-line reason it failed
// (the same Failure a Result carries, so a reason passes between the two unchanged):
//   if (Status written = WriteSheet(path); !written.ok()) return written.failure();
#pragma once

#include <string>
#include <utility>

#include "platform/result.h"

namespace platform {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  Status(Failure failure) : failed_(true), reason_(std::move(failure.reason)) {}  // NOLINT: a reason

  bool ok() const { return !failed_; }
  // The reason; only when !ok().
  const std::string& error() const { return reason_; }
  Failure failure() const { return Failure{reason_}; }

 private:
  Status() = default;
  bool failed_ = false;
  std::string reason_;
};

}  // namespace platform
