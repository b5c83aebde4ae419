// The deep links the process received: the link of the most recent launch
// that carried one. Thread-safe; each recognised link replaces the list.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace safhar {

class DeepLinks {
 public:
  explicit DeepLinks(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  // Applies the launch rule to a command line (program path first): exactly
  // one further argument that parses as a URL of a configured scheme. Answers
  // the link in its serialised form, after making it the current link.
  std::optional<std::string> recognise(const std::vector<std::string>& argv);

  std::vector<std::string> current() const;

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
};

}  // namespace safhar
