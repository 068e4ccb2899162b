// Status and Result: success or an error message, as values.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace Kelmora::Host {

// Outcome of an operation that produces nothing but may fail. Errors travel
// as values: the host never throws across its interface.
class Status {
public:
  static Status ok() { return Status{}; }
  static Status failure(std::string message) { return Status{std::move(message)}; }

  explicit operator bool() const { return !message_; }
  const std::string &error() const { return *message_; }

private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::optional<std::string> message_;
};

// A value or the reason why there is none.
template<typename T> class Result {
public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status failure) : error_(failure.error()) {}
  static Result failure(std::string message) { return Result(Status::failure(std::move(message))); }

  explicit operator bool() const { return value_.has_value(); }
  T &operator*() { return *value_; }
  const T &operator*() const { return *value_; }
  T *operator->() { return &*value_; }
  const T *operator->() const { return &*value_; }
  const std::string &error() const { return error_; }
  Status status() const { return value_ ? Status::ok() : Status::failure(error_); }

private:
  std::optional<T> value_;
  std::string error_;
};

} // namespace Kelmora::Host
