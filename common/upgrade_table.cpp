/*
 * Builds the texts that state an upgrade from its table, so that the banner, the file list and the
 * purpose sentence name the same releases and paths. PurposeText takes its releases from
 * ReleasesText, which takes the old ones from FromText. The writers put their lines on the console
 * in colour, and nothing is kept between calls.
 */
#include "upgrade_table.h"

#include "colors.h"
#include "console_kit.h"

std::string FromText(const Releases& releases, const char* between) {
  std::string text = releases.from[0];
  if (releases.from[1] != nullptr) text += std::string(between) + releases.from[1];
  return text;
}

std::string ReleasesText(const Releases& releases) {
  return FromText(releases, " or ") + " to " + releases.to;
}

std::string ListedInASentence(const std::vector<std::string>& items) {
  std::string listed;
  for (std::size_t k = 0; k < items.size(); ++k) {
    // Of three items, the second follows ", " and the third " and "; a single item gets no
    // separator, and an empty list gives an empty text.
    if (k > 0) listed += k + 1 == items.size() ? " and " : ", ";
    listed += items[k];
  }
  return listed;
}

std::string PurposeText(const Upgrade& upgrade) {
  std::vector<std::string> paths;
  for (const UpgradeFile& file : upgrade.files) paths.emplace_back(file.path);
  const std::string head =
      std::string("Converts the Quelmyr ") + upgrade.what + " " + ListedInASentence(paths);
  // The width test counts the joining space: a head of 50 and a tail of 28 make 79 and share a
  // line, a tail of 29 makes 80 and goes below.
  const std::string tail = "from release " + ReleasesText(upgrade.releases) + ".";
  // Within 80 columns: the releases on a line of their own where they do not fit.
  std::string text = head + (head.size() + 1 + tail.size() < 80 ? " " : "\n") + tail;
  if (upgrade.alsoDoes != nullptr) {
    text += '\n';
    text += upgrade.alsoDoes;
  }
  return text;
}

void WriteBanner(const Releases& releases) {
  const Text bannerLine = RepeatText(51, Text(1, kBoxHorizontal));
  WriteLineColor(color::kLightMagenta, bannerLine);
  WriteColor(color::kMagenta, " Quelmyr Converter, version ");
  WriteColor(color::kLightBlue, releases.from[0]);
  if (releases.from[1] != nullptr) {
    WriteColor(color::kMagenta, " or ");
    WriteColor(color::kLightBlue, releases.from[1]);
  }
  WriteColor(color::kMagenta, "  to  ");
  WriteLineColor(color::kYellow, releases.to);
  WriteLineColor(color::kLightMagenta, bannerLine);
}

void WriteFilesToConvert(const Upgrade& upgrade) {
  WriteLineColor(color::kLightGreen, "This program will Convert the following files :");
  for (const UpgradeFile& file : upgrade.files) WriteLineColor(color::kLightCyan, JoinText(" ", file.path));
}

void WriteClosingStars() {
  WriteLineColor(color::kWhite, "***************************************************");
}
