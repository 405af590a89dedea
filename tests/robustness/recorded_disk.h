// A disk image served through quelmyr-write-log (write_log/), which logs
// every write and flush that reaches it, for a loop device to sit on.
#pragma once

#include <string>
#include <sys/types.h>

namespace power_loss {

class RecordedDisk {
 public:
  // Serves `image` under `mountPoint`, logging to `log`; the recorder's
  // own messages go to `messages`.
  RecordedDisk(const std::string& recorder, const std::string& image, const std::string& log,
               const std::string& mountPoint, const std::string& messages);
  ~RecordedDisk();
  RecordedDisk(const RecordedDisk&) = delete;
  RecordedDisk& operator=(const RecordedDisk&) = delete;

  bool serving() const { return serving_; }
  const std::string& why() const { return why_; }
  // The image as the recorder serves it, for the loop device.
  std::string DiskPath() const;
  // Puts a mark labelled `label` in the log, after every write so far.
  bool Mark(const std::string& label);
  // Unmounts the recorder and waits for its end: the log is then whole.
  // False with why().
  bool Stop();

 private:
  std::string mountPoint_;
  std::string messages_;
  pid_t pid_ = -1;
  bool serving_ = false;
  std::string why_;
};

}  // namespace power_loss
