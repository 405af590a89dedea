// An in-memory console for tests: keeps the transcript of what was shown and
// gives the keys a test typed. With no keys left it answers as the end of
// piped input does: Enter, as the end of the input.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "screen_transcript.h"

namespace testing_support {

class MemoryConsole : public host::ConsoleDevice {
 public:
  MemoryConsole() { SetConsoleDevice(this); }
  ~MemoryConsole() override { SetConsoleDevice(nullptr); }

  // Each character is one key; "\n" is Enter.
  void Type(std::string_view keys);
  // A key without a character: code 0, then its scan code.
  void TypeExtended(std::uint8_t scan);

  std::string Transcript() const { return screen_.str(); }
  std::size_t KeysLeft() const { return keys_.size(); }
  const std::vector<std::string>& Reports() const { return reports_; }
  void FailWrites(bool fail) { failWrites_ = fail; }

  bool Write(std::string_view text, std::uint8_t attribute) override;
  bool Clear(std::uint8_t attribute) override;
  host::DosKey ReadKey() override;
  void DropPendingKeys() override { keys_.clear(); }
  bool WriteReport(std::string_view line) override {
    reports_.emplace_back(line);
    return !failWrites_;
  }
  void Shutdown() override {}

 private:
  TranscriptBuilder screen_;
  std::deque<host::DosKey> keys_;
  std::vector<std::string> reports_;
  bool failWrites_ = false;
};

}  // namespace testing_support
