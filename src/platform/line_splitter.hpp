#pragma once

// Shared by the systems' process code: turns the chunks of one output stream into lines.

#include <functional>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace vidlark::platform::detail {

// Splits one stream's bytes into lines and enforces the line length limit.
class LineSplitter {
 public:
  LineSplitter(Stream stream, size_t max_line,
               const std::function<void(Stream, std::string_view)>& sink)
      : stream_(stream), max_line_(max_line), sink_(sink) {}

  void feed(std::string_view data) {
    while (!data.empty()) {
      const auto newline = data.find('\n');
      const std::string_view piece = data.substr(0, newline);
      append(piece);
      if (newline == std::string_view::npos) return;
      emit();
      discarding_ = false;
      data.remove_prefix(newline + 1);
    }
  }

  void finish() {
    if (!line_.empty()) emit();
  }

 private:
  void append(std::string_view piece) {
    if (discarding_) return;
    const size_t room = max_line_ - line_.size();
    if (piece.size() <= room) {
      line_.append(piece);
      return;
    }
    line_.append(piece.substr(0, room));
    emit();
    discarding_ = true;
  }

  void emit() {
    if (discarding_) return;
    std::string_view line(line_);
    if (line.ends_with('\r')) line.remove_suffix(1);
    sink_(stream_, line);
    line_.clear();
  }

  Stream stream_;
  size_t max_line_;
  const std::function<void(Stream, std::string_view)>& sink_;
  std::string line_;
  bool discarding_ = false;
};

}  // namespace vidlark::platform::detail
