#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace support {

/// Finds every occurrence of a pattern, overlapping ones included, in a
/// sequence handed over one element at a time (Knuth, Morris and Pratt): each
/// element costs constant time on average whatever the sequence holds, and
/// nothing of the sequence is kept. An empty pattern occurs nowhere.
template <typename T>
class StreamingSearch {
 public:
  explicit StreamingSearch(std::vector<T> pattern) : pattern_(std::move(pattern)), border_(pattern_.size(), 0) {
    for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
      while (k > 0 && pattern_[i] != pattern_[k]) k = border_[k - 1];
      if (pattern_[i] == pattern_[k]) ++k;
      border_[i] = k;
    }
  }

  const std::vector<T>& pattern() const { return pattern_; }

  /// How much of the pattern the sequence so far ends in: the length of its
  /// longest beginning that is also an end of the sequence, shorter than the
  /// pattern itself.
  std::size_t matched() const { return matched_; }

  /// Starts over, as at the beginning of another sequence.
  void reset() { matched_ = 0; }

  /// Takes the next element; true when it ends an occurrence.
  bool feed(const T& element) {
    if (pattern_.empty()) return false;
    while (matched_ > 0 && element != pattern_[matched_]) matched_ = border_[matched_ - 1];
    if (element == pattern_[matched_]) ++matched_;
    if (matched_ < pattern_.size()) return false;
    matched_ = border_[matched_ - 1];
    return true;
  }

 private:
  std::vector<T> pattern_;
  /// border_[i]: the length of the longest proper prefix of pattern_[0..i] that also ends it.
  std::vector<std::size_t> border_;
  std::size_t matched_ = 0;
};

}  // namespace support
