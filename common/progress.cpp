/*
 * Turns a count of records done into a percentage on the console, drawn only once a quiet time has
 * passed and spaced out after that.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "console.h"

namespace progress {

int FigureToDraw(std::uint64_t done, std::uint64_t total, Milliseconds elapsed, const Shown& shown) {
  if (total == 0 || elapsed <= kQuietTime) return kNoFigure;
  // Capped at 99 even when done reaches or passes total: 50 of 200 gives 25, 200 of 200 gives 99.
  const int figure = static_cast<int>(std::min<std::uint64_t>(99, std::min(done, total) * 100 / total));
  if (figure == shown.figure) return kNoFigure;
  if (shown.figure != kNoFigure && elapsed - shown.at < kBetweenFigures) return kNoFigure;
  return figure;
}

std::string FigureText(int figure) {
  char text[8];
  std::snprintf(text, sizeof text, "%3d%%", std::clamp(figure, 0, 99));
  return text;
}

}  // namespace progress

// A negative total becomes 0, for which no figure is ever drawn.
FileProgress::FileProgress(std::int64_t total)
    : total_(static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0))),
      start_(std::chrono::steady_clock::now()) {}

void FileProgress::Look(std::int64_t done) {
  // Reset before the early return, so the countdown restarts even when nothing is drawn.
  untilLook_ = progress::kRecordsBetweenLooks;
  const auto elapsed =
      std::chrono::duration_cast<progress::Milliseconds>(std::chrono::steady_clock::now() - start_);
  const int figure = progress::FigureToDraw(static_cast<std::uint64_t>(std::max<std::int64_t>(done, 0)),
                                            total_, elapsed, shown_);
  if (figure == progress::kNoFigure) return;
  ConsoleShowProgress(progress::FigureText(figure));
  shown_ = progress::Shown{figure, elapsed};
}
