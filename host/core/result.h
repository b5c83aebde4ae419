// A value or an error text: the host's commands answer one or the other.
#pragma once
#include <optional>
#include <string>
#include <utility>

namespace safhar {

template <class T>
class Result {
 public:
  static Result ok(T value) { Result r; r.value_ = std::move(value); return r; }
  static Result fail(std::string error) { Result r; r.error_ = std::move(error); return r; }

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

}  // namespace safhar
