// A whole conversion, driver and record files included, of a file of any
// size and content, run in-process in a scratch directory: convert16 on
// DATA\MAIL.DAT (built as fuzz_whole_file_mail), or convert17 on one of
// DATA\USERS.DAT, DATA\NPCS.DAT, DATA\KING.DAT chosen by the first byte
// (fuzz_whole_file_player_king). The file is cut into whole records, the
// trailing partial record dropped; the converted file under the old name
// holds what the layouts say (the record buffers carried over from earlier
// runs, as from earlier records); a file that the layouts' evidence judges
// converted (bytes behind its records or not) or undecided is left as it
// is, an undecided one with the closing warning; a player record out of
// range ends the run with 201 before the first change, the old file kept
// and no temporary file made. convert17 ends with the closing warning,
// status 1, where the non-player file is missing: in every run but those
// on DATA\NPCS.DAT.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "file_bytes.h"
#include "fuzz_support.h"
#include "reference_layouts.h"

#if defined(QUELMYR_FUZZ_MAIL)
#include "mail_record.h"
#include "today_stamp.h"
#include "upgrade16.h"
#else
#include "king_record.h"
#include "player_record.h"
#include "upgrade17.h"
#endif

namespace {

namespace fs = std::filesystem;
using reference::Bytes;

using testing_support::ReadFile;

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  testing_support::WriteFile(path, Bytes(data, data + size));
}

// A scratch directory of its own, the current directory for the whole run.
void EnterScratchDirectory() {
  static bool entered = false;
  if (entered) return;
  // In memory where the machine has it: every run syncs its files.
  const char* base = std::getenv("TMPDIR");
  const std::string where = base != nullptr ? base : fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = where + "/quelmyr-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
  static const std::string scratch = pattern;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  });
  entered = true;
}

#if defined(QUELMYR_FUZZ_MAIL)
constexpr void (*kDriver)() = RunUpgrade16;
#else
constexpr void (*kDriver)() = RunUpgrade17;
#endif

#if defined(QUELMYR_FUZZ_MAIL)
host::DosDate FixedDate() { return host::DosDate{1997, 3, 7}; }
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpProgram();
  EnterScratchDirectory();
  // DATA itself stays: a run resolves it once, and this process is one run
  // after another in the same directory.
  fs::create_directory("DATA");
  for (const auto& entry : fs::directory_iterator("DATA")) fs::remove_all(entry.path());
  testing_support::MemoryConsole console;  // this run's screen and keys
  console.Type("y\r");
  TakeIoResult();

#if defined(QUELMYR_FUZZ_MAIL)
  SetDateSource(FixedDate);
  const std::string dat = "DATA/MAIL.DAT", tmp = "DATA/MAIL.TMP";
  WriteFile(dat, data, size);
  const Bytes old(data, data + size);
  Bytes carry(reinterpret_cast<const std::uint8_t*>(&newMail),
              reinterpret_cast<const std::uint8_t*>(&newMail) + reference::kMailV16);
  const reference::Judgement judged = reference::Judge("MAIL", old);
  const bool left = judged != reference::Judgement::kConvert;
  const Bytes expected = left ? old : reference::MailFile(old, carry, "030797");
  const bool fits = true;
  const int status = judged == reference::Judgement::kUndecided ? 1 : 0;
#else
  if (size == 0) return 0;
  static const char* const kFiles[3] = {"USERS", "NPCS", "KING"};
  const std::string file = kFiles[data[0] % 3];
  const std::string dat = "DATA/" + file + ".DAT", tmp = "DATA/" + file + ".TMP";
  WriteFile(dat, data + 1, size - 1);
  const Bytes old(data + 1, data + size);
  bool fits = true;
  Bytes expected;
  const reference::Judgement judged = reference::Judge(file, old);
  const bool left = judged != reference::Judgement::kConvert;
  const int status = file == "NPCS" && judged != reference::Judgement::kUndecided ? 0 : 1;
  if (left) {
    expected = old;
  } else if (file == "KING") {
    Bytes carry(reinterpret_cast<const std::uint8_t*>(&NewKingRec),
                reinterpret_cast<const std::uint8_t*>(&NewKingRec) + reference::kKingV17);
    expected = reference::KingFile(old, carry);
  } else {
    Bytes carry(reinterpret_cast<const std::uint8_t*>(&NewPlayerRec),
                reinterpret_cast<const std::uint8_t*>(&NewPlayerRec) + reference::kPlayerV17);
    expected = reference::PlayerFile(old, carry, &fits);
  }
#endif

  const int exitCode = testing_support::RunToTheEnd(kDriver);

  if (fits) {
    FUZZ_CHECK(exitCode == status, "the run ended with %d, not %d", exitCode, status);
    FUZZ_CHECK(!fs::exists(tmp), "the temporary file is left behind");
    const Bytes got = ReadFile(dat);
    FUZZ_CHECK(got.size() == expected.size(), "%zu bytes converted, the layouts say %zu", got.size(),
               expected.size());
    FUZZ_CHECK(got == expected, "the converted file differs from the layouts");
  } else {
    FUZZ_CHECK(exitCode == 201, "a player record out of range ended the run with %d", exitCode);
    FUZZ_CHECK(ReadFile(dat) == old, "the old file changed");
    FUZZ_CHECK(!fs::exists(tmp), "the failed run left its temporary file");
  }
  return 0;
}
