// ConvertMailRecord on any old record, any earlier content of the new
// buffer and any date from 1980 to 2107: the program's two global buffers
// (AddressSanitizer guards globals too), the new record's bytes as the
// layouts say, the date stamp as two digits each of month, day and year.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "mail_record.h"
#include "reference_layouts.h"
#include "today_stamp.h"

namespace {
host::DosDate fuzzDate{1990, 1, 1};
host::DosDate FuzzDate() { return fuzzDate; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpProgram();
  testing_support::MemoryConsole console;
  static_assert(sizeof(MailRecV15) == reference::kMailV15);
  static_assert(sizeof(MailRecV16) == reference::kMailV16);
  std::vector<std::uint8_t> input(data, data + size);
  input.resize(3 + reference::kMailV15 + reference::kMailV16, 0);
  fuzzDate = host::DosDate{1980 + input[0] % 128, 1 + input[1] % 12, 1 + input[2] % 31};
  SetDateSource(FuzzDate);
  const std::uint8_t* oldBytes = input.data() + 3;
  std::memcpy(&oldMail, oldBytes, reference::kMailV15);
  std::memcpy(&newMail, oldBytes + reference::kMailV15, reference::kMailV16);
  std::vector<std::uint8_t> expected(oldBytes + reference::kMailV15,
                                     oldBytes + reference::kMailV15 + reference::kMailV16);
  reference::Mail(oldBytes, expected.data(), reference::Stamp(fuzzDate.year, fuzzDate.month, fuzzDate.day));

  try {
    ConvertMailRecord();
  } catch (const fuzz::ProgramEnded& end) {
    FUZZ_CHECK(false, "the mail conversion ended the program with %d", end.exitCode);
  }
  FUZZ_CHECK(std::memcmp(&oldMail, oldBytes, reference::kMailV15) == 0, "the old record changed");
  const auto* got = reinterpret_cast<const std::uint8_t*>(&newMail);
  for (std::size_t i = 0; i < reference::kMailV16; ++i) {
    FUZZ_CHECK(got[i] == expected[i], "byte %zu is %u, the layout says %u", i, got[i], expected[i]);
  }
  return 0;
}
