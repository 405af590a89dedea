// A process of the test's own that holds a file open, as the game does while
// it runs, until it is let go; with a write lease on it, as a game server
// that watches its file holds one.
#pragma once

#include <string>
#include <sys/types.h>

namespace robustness {

class FileHolder {
 public:
  enum class Lease { kNone, kWrite };
  FileHolder(const std::string& path, int flags, Lease lease = Lease::kNone);
  ~FileHolder() { LetGo(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Whether the process has the file open (and its lease); why not, else.
  bool held() const { return held_; }
  const std::string& why() const { return why_; }

  // Gives the file back: the process closes it and ends.
  void LetGo();

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  bool held_ = false;
  std::string why_;
};

}  // namespace robustness
