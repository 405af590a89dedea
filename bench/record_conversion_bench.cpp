// Records per second of the three record conversions, over synthetic files
// whose text lengths vary as in real data.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gamegen.h"
#include "king_record.h"
#include "mail_record.h"
#include "player_record.h"
#include "today_stamp.h"

namespace {

// n runs from 0 to 999 below, so each generated file must hold at least this many records.
constexpr int kRecords = 1000;

template <typename Old>
void Load(Old& buffer, const gamegen::Bytes& file, std::size_t n) {
  // Record n starts at n * sizeof(Old), so Old must have the exact size of a record in the file.
  std::memcpy(&buffer, file.data() + n * sizeof(Old), sizeof(Old));
}

void BM_ConvertPlayerRecord(benchmark::State& state) {
  const gamegen::Bytes file = gamegen::PlayerFileV16(kRecords, 1);
  std::size_t n = 0;
  for (auto _ : state) {
    // Loaded afresh in each iteration, inside the timed loop, so the figures include this copy as
    // well as the conversion.
    Load(OldPlayerRec, file, n);
    ConvertPlayerRecord(OldPlayerRec, NewPlayerRec);
    benchmark::DoNotOptimize(NewPlayerRec);
    n = (n + 1) % kRecords;
  }
  state.SetItemsProcessed(state.iterations());
  // Counts the bytes of the old records read, not those of the new ones written.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sizeof(PlayerRecV16)));
}
BENCHMARK(BM_ConvertPlayerRecord);

void BM_ConvertKingRecord(benchmark::State& state) {
  const gamegen::Bytes file = gamegen::KingFileV16(kRecords, 2);
  std::size_t n = 0;
  for (auto _ : state) {
    Load(OldKingRec, file, n);
    ConvertKingRecord(OldKingRec, NewKingRec);
    // The result is not read otherwise; this keeps the compiler from dropping the work that made
    // it.
    benchmark::DoNotOptimize(NewKingRec);
    n = (n + 1) % kRecords;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sizeof(KingRecV16)));
}
BENCHMARK(BM_ConvertKingRecord);

void BM_ConvertMailRecord(benchmark::State& state) {
  const gamegen::Bytes file = gamegen::MailFileV15(kRecords, 3);
  std::size_t n = 0;
  for (auto _ : state) {
    // ConvertMailRecord takes no arguments, so the record has to be in oldMail before the call.
    Load(oldMail, file, n);
    ConvertMailRecord();  // takes today's date from the host clock, as in a run
    benchmark::DoNotOptimize(newMail);
    n = (n + 1) % kRecords;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sizeof(MailRecV15)));
}
BENCHMARK(BM_ConvertMailRecord);

}  // namespace

BENCHMARK_MAIN();
