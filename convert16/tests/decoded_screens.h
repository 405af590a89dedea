// convert16's screens as DecodeScreen marks them ("{13}" for a colour on the
// DOS screen's black, "{clear}" for a screen cleared to black), written out
// in full as the operator reads them. `banner` is the rule above and below
// the title as the screen shows it: as written into a pipe
// (testing_support::Banner()), or at a terminal
// (testing_support::BannerSeen()).
#pragma once

#include <string>

#include "converter_screen.h"

namespace decoded_screens {

// Up to and including the question, in the colours of the screen.
inline std::string QuestionScreen(const std::string& banner = testing_support::kBannerCp437) {
  return "{clear}\n"
         "{13}" + banner + "\n"
         "{5} Quelmyr Converter, version {9}0.14{5} or {9}0.15{5}  to  {14}0.16\n"
         "{13}" + banner + "\n"
         "\n"
         "{10}This program will Convert the following files :\n"
         "{11} DATA\\MAIL.DAT\n"
         "\n"
         "\n"
         "Go ahead with Conversion ? (Y/[N])";
}

inline std::string DeclinedScreen(const std::string& banner = testing_support::kBannerCp437) {
  return QuestionScreen(banner) + " No\n\nAborted.\n";
}

// A complete run; `cleanup` is what the cleanup writes, colour marks included.
inline std::string CompleteScreen(const std::string& cleanup,
                                  const std::string& banner = testing_support::kBannerCp437) {
  return QuestionScreen(banner) +
         " Yes\n"
         "{clear}\n"
         "Converting DATA\\MAIL.DAT to 0.16 format... DONE\n" +
         cleanup +
         "\n"
         "\n"
         "{15}***************************************************\n"
         "DONE! Go ahead and test the game.\n"
         "\n"
         "\n"
         "*Press a key*\n";
}

// A run that found no mail file.
inline std::string SkippedScreen(const std::string& banner = testing_support::kBannerCp437) {
  return QuestionScreen(banner) +
         " Yes\n"
         "{clear}\n"
         "DATA\\MAIL.DAT not found. Skipped.\n"
         "\n"
         "\n"
         "{15}Something went wrong! Replace your backup and repeat the process.\n"
         "Read the update docs carefully before attempting to run this program.\n"
         "You might be trying to upgrade from an incorrect version of Quelmyr.\n"
         "\n"
         "*Press a key*\n";
}

}  // namespace decoded_screens
