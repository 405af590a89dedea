// convert17's screens as DecodeScreen marks them ("{13}" for a colour on the
// DOS screen's black, "{clear}" for a screen cleared to black), written out
// in full as the operator reads them: the question, then the answer and what
// follows it.
#pragma once

#include <string>

#include "converter_screen.h"

namespace decoded_screens {

// `banner` is the rule above and below the title as the screen shows it: as
// written into a pipe (testing_support::Banner()), or at a terminal
// (testing_support::BannerSeen()).
inline std::string QuestionScreen(const std::string& banner = testing_support::kBannerCp437) {
  return "{clear}\n"
         "{13}" + banner + "\n"
         "{5} Quelmyr Converter, version {9}0.16{5}  to  {14}0.17\n"
         "{13}" + banner + "\n"
         "\n"
         "{10}This program will Convert the following files :\n"
         "{11} DATA\\USERS.DAT\n"
         " DATA\\NPCS.DAT\n"
         " DATA\\KING.DAT\n"
         "\n"
         "\n"
         "{12}You should backup these files before proceeding.\n"
         "\n"
         "{2}" + testing_support::kQuestion;
}

inline const std::string kConverted =
    " Yes\n"
    "\n"
    "{clear}\n"
    "Converting DATA\\USERS.DAT to 0.17 format...{15} DONE.\n"
    "{2}Converting DATA\\NPCS.DAT to 0.17 format...{15} DONE.\n"
    "{2}Converting DATA\\KING.DAT to 0.17 format...{15} DONE.\n"
    "\n"
    "\n"
    "***************************************************\n"
    "{2}DONE!\n"
    "You should now view the file {14}README!{2}, some editor options have\n"
    "changed and some new have arrived. You probably want to look\n"
    "them over.\n"
    "\n"
    "\n"
    "*Press a key*\n";

inline const std::string kDeclined = " No\n\n\n{12}Aborted.\n";

inline std::string CompleteScreen(const std::string& banner = testing_support::kBannerCp437) {
  return QuestionScreen(banner) + kConverted;
}

// The screen of a declined run.
inline std::string DeclinedScreen(const std::string& banner = testing_support::kBannerCp437) {
  return QuestionScreen(banner) + kDeclined;
}

}  // namespace decoded_screens
