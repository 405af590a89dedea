// The device behind the console services: the host terminal or pipes in the
// programs, an in-memory console in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

// One key as the keyboard gives it: a character, or code 0 with the scan code
// of a key that has no character.
struct DosKey {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool interrupted = false;  // the wait was cut short by Ctrl-Break
  // No key came: the input ended (a pipe or file read to its end, a closed
  // terminal). The code is then Enter's, as the end of the input answers.
  bool ended = false;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Shows code page 437 text at the cursor in the text attribute (a line end
  // is "\n"). False when the text could not be written.
  virtual bool Write(std::string_view text, std::uint8_t attribute) = 0;

  // Blanks the screen and puts the cursor at the top left corner.
  virtual bool Clear(std::uint8_t attribute) = 0;

  // Waits for one key, without echo.
  virtual DosKey ReadKey() = 0;

  // Drops keys that were typed but not read yet.
  virtual void DropPendingKeys() = 0;

  // Writes one line to the standard output in the terminal's own colours,
  // with no colour sequence: the run-time error report, the lines of
  // --check. False when it could not be written.
  virtual bool WriteReport(std::string_view line) = 0;

  // The host's error of the last write, clear or report that failed; 0
  // where the device does not know it.
  virtual int LastWriteError() const { return 0; }

  // True when that failure was the screen's reader gone (a pipe whose
  // reader ended, a terminal that was closed), not a failed disk.
  virtual bool ReaderGone() const { return false; }

  // The question or key pause that the next key is read for, where the
  // screen does not reach the operator who types the key (standard input a
  // terminal, standard output not): shown on that terminal through standard
  // error too, plain. Nothing elsewhere.
  virtual void ShowPrompt(std::string_view /*text*/) {}
  // Ends the prompt's line there once it is answered: `answer`, then a line
  // end. Nothing when no prompt is open.
  virtual void EndPrompt(std::string_view /*answer*/) {}

  // Draws how far long work is right after the text at the cursor, over the
  // `shownLength` characters drawn there before (an empty text wipes them),
  // the cursor left at the end of what is drawn. `column` is where the
  // cursor stood before them, in characters from the start of its line.
  // False where nothing is drawn: only a terminal shows progress, and only
  // where the line has room for it (what was drawn before is then wiped).
  virtual bool DrawProgress(std::size_t /*column*/, std::size_t /*shownLength*/, std::string_view /*text*/,
                            std::uint8_t /*attribute*/) {
    return false;
  }

  // Leaves the screen and keyboard as they were before the program started.
  virtual void Shutdown() = 0;
};

}  // namespace host
