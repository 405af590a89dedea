// How the screen shows the progress of a file's conversion on a terminal:
// nothing while the file has taken a second or less, then how far it is in
// percent, drawn anew when the figure changes, at most four times a second.
// The record loop looks at the clock only every few thousand records, so
// that the looks cost nothing it could measure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace progress {

using Milliseconds = std::chrono::milliseconds;

// Records between two looks at the clock.
inline constexpr std::uint32_t kRecordsBetweenLooks = 4096;
// A file converted within this time shows no progress at all.
inline constexpr Milliseconds kQuietTime{1000};
// The least time between two figures drawn.
inline constexpr Milliseconds kBetweenFigures{250};

inline constexpr int kNoFigure = -1;

// What the screen shows of one file's progress.
struct Shown {
  int figure = kNoFigure;  // the percentage drawn last, kNoFigure before the first
  Milliseconds at{0};      // when it was drawn, from the start of the file
};

// The percentage to draw when `done` of `total` records are converted,
// `elapsed` after the start of the file; kNoFigure when the screen stays as
// it is. The figure is rounded down and never reaches 100: the file's
// " DONE." says that.
int FigureToDraw(std::uint64_t done, std::uint64_t total, Milliseconds elapsed, const Shown& shown);

// The figure as drawn, four characters: " 42%", "  7%".
std::string FigureText(int figure);

}  // namespace progress

// One file's progress, for its record loop: At(done) after each record, with
// the number of records converted so far.
class FileProgress {
 public:
  explicit FileProgress(std::int64_t total);

  void At(std::int64_t done) {
    if (--untilLook_ == 0) Look(done);
  }

 private:
  void Look(std::int64_t done);

  const std::uint64_t total_;
  std::uint32_t untilLook_ = progress::kRecordsBetweenLooks;
  const std::chrono::steady_clock::time_point start_;
  progress::Shown shown_;
};
