// ConvertPlayerRecord on any old record and any earlier content of the new
// buffer: both records live in heap blocks of exactly their size, so that
// AddressSanitizer reports any access outside them; the new record holds the
// bytes the layouts say; the program ends with the range error (201)
// exactly when a narrowed byte is out of its 0.17 range.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "player_record.h"
#include "reference_layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpProgram();
  testing_support::MemoryConsole console;
  static_assert(sizeof(PlayerRecV16) == reference::kPlayerV16);
  static_assert(sizeof(PlayerRecV17) == reference::kPlayerV17);
  // The old record first, then what the new buffer held; missing bytes are 0.
  std::vector<std::uint8_t> input(data, data + size);
  input.resize(reference::kPlayerV16 + reference::kPlayerV17, 0);
  auto old = std::make_unique<PlayerRecV16>();
  auto next = std::make_unique<PlayerRecV17>();
  std::memcpy(old.get(), input.data(), reference::kPlayerV16);
  std::memcpy(next.get(), input.data() + reference::kPlayerV16, reference::kPlayerV17);

  std::vector<std::uint8_t> expected(input.begin() + reference::kPlayerV16, input.end());
  const bool fits = reference::PlayerFits(input.data());
  reference::Player(input.data(), expected.data());

  int ended = -1;
  try {
    ConvertPlayerRecord(*old, *next);
  } catch (const fuzz::ProgramEnded& end) {
    ended = end.exitCode;
  }
  TakeIoResult();
  FUZZ_CHECK(std::memcmp(old.get(), input.data(), reference::kPlayerV16) == 0, "the old record changed");
  if (!fits) {
    FUZZ_CHECK(ended == 201, "a narrowed byte out of range ended with %d, not 201", ended);
    return 0;
  }
  FUZZ_CHECK(ended == -1, "a record within every range ended the program with %d", ended);
  const auto* got = reinterpret_cast<const std::uint8_t*>(next.get());
  for (std::size_t i = 0; i < reference::kPlayerV17; ++i) {
    FUZZ_CHECK(got[i] == expected[i], "byte %zu is %u, the layout says %u", i, got[i], expected[i]);
  }
  return 0;
}
