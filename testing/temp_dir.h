// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The host path of a file below the directory ("data/mail.dat").
  std::string At(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file, creating the directories on the way.
  void Write(const std::string& relative, const Bytes& bytes) const;
  void Write(const std::string& relative, const std::string& text) const;
  Bytes Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // The names in a directory below this one, sorted.
  std::vector<std::string> List(const std::string& relative = ".") const;

 private:
  std::string path_;
};

// Takes the write permission bits off a file (0444).
void MakeReadOnly(const std::string& path);

// The current directory for the lifetime of the object.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& directory);
  ~ScopedCurrentDirectory();

 private:
  std::string previous_;
};

}  // namespace testing_support
