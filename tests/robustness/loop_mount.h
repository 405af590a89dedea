// A loop device over an image file and a file system mounted from it, each
// undone at the end of its scope. Both need root; where they fail, why()
// says why.
#pragma once

#include <string>

namespace power_loss {

class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }  // /dev/loopN
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string why_;
};

class Mounted {
 public:
  // `options` as mount(8) takes them after -o, file-system specific ones.
  Mounted(const std::string& device, const std::string& directory, const std::string& type,
          const std::string& options);
  ~Mounted();
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Unmounts now (the destructor then does nothing); false with why().
  bool Unmount();

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string why_;
};

// Unmounts `directory`, waiting a little while it is busy; false with `why`.
bool UnmountWaiting(const std::string& directory, std::string& why);

}  // namespace power_loss
