// ConvertKingRecord on any old record and any earlier content of the new
// buffer, both in heap blocks of exactly their size: no access outside them,
// the new record's bytes as the layouts say, and no end of the program.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "king_record.h"
#include "reference_layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpProgram();
  testing_support::MemoryConsole console;
  static_assert(sizeof(KingRecV16) == reference::kKingV16);
  static_assert(sizeof(KingRecV17) == reference::kKingV17);
  std::vector<std::uint8_t> input(data, data + size);
  input.resize(reference::kKingV16 + reference::kKingV17, 0);
  auto old = std::make_unique<KingRecV16>();
  auto next = std::make_unique<KingRecV17>();
  std::memcpy(old.get(), input.data(), reference::kKingV16);
  std::memcpy(next.get(), input.data() + reference::kKingV16, reference::kKingV17);
  std::vector<std::uint8_t> expected(input.begin() + reference::kKingV16, input.end());
  reference::King(input.data(), expected.data());

  try {
    ConvertKingRecord(*old, *next);
  } catch (const fuzz::ProgramEnded& end) {
    FUZZ_CHECK(false, "the king conversion ended the program with %d", end.exitCode);
  }
  FUZZ_CHECK(std::memcmp(old.get(), input.data(), reference::kKingV16) == 0, "the old record changed");
  const auto* got = reinterpret_cast<const std::uint8_t*>(next.get());
  for (std::size_t i = 0; i < reference::kKingV17; ++i) {
    FUZZ_CHECK(got[i] == expected[i], "byte %zu is %u, the layout says %u", i, got[i], expected[i]);
  }
  return 0;
}
