// An argument vector for a program's entry: the program name, the words,
// and the closing null. The words are the vector's own and writable, as a
// program may wipe one (the password).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qortest {

class Arguments {
 public:
  Arguments(const std::string& program, std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), program);
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace qortest
