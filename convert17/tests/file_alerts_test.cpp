// The File-Alert lines as the operator sees them.
#include "file_alerts.h"

#include <gtest/gtest.h>

#include <functional>

#include "console.h"
#include "memory_console.h"
#include "named_case.h"

namespace {

using testing_support::MemoryConsole;

// One reporter call and the text it must print. `line` holds neither the colour mark nor the line
// end, as the test body adds both.
struct AlertCase {
  const char* name;
  // The arguments are bound inside the callable because the reporters differ in their parameters:
  // one text, a text and a number, or two texts.
  std::function<void()> report;
  std::string line;
};

using testing_support::PrintTo;

class AlertLines : public testing::TestWithParam<AlertCase> {};

// The console is constructed before the reporter runs so that it catches the output. The text
// written afterwards must follow the line end with no colour mark between them: a reporter that
// put the colour back would add one there and fail the comparison.
TEST_P(AlertLines, AreLightRedLinesAndLeaveLightRed) {
  MemoryConsole console;
  GetParam().report();
  ConsoleWrite("after");  // no colour of its own
  EXPECT_EQ(console.Transcript(), "{12}" + GetParam().line + "\nafter");
}

// Long enough to pass the 255 character limit of a line: the 30 characters up to the name and
// these 250 make 280, so the last 25 are cut.
const std::string k250(250, 'n');

// An empty name still leaves the blank after the colon. Record numbers get a comma before the last
// three digits, so 1 stays as it is and 65535 shows as 65,535. In the last case 50 characters
// stand before the second name; with its 220 the line would be 270 long, so it ends after 205 of
// them and the closing quote is never reached.
INSTANTIATE_TEST_SUITE_P(
    Reporters, AlertLines,
    testing::Values(
        AlertCase{"denied_access", [] { AlertDeniedAccess("FILEX"); }, "File-Alert! Denied ACCESS : FILEX"},
        AlertCase{"denied_access_empty", [] { AlertDeniedAccess(""); }, "File-Alert! Denied ACCESS : "},
        AlertCase{"file_size", [] { AlertFileSize("DATA\\KING.DAT"); },
                  "File-Alert! Unable to get FILESIZE of : DATA\\KING.DAT"},
        AlertCase{"delete", [] { AlertDelete("FILEX"); }, "File-Alert! Unable to DELETE : FILEX"},
        AlertCase{"close", [] { AlertClose("DATA\\KING.TMP"); },
                  "File-Alert! Unable to CLOSE : DATA\\KING.TMP"},
        AlertCase{"write", [] { AlertWrite("FILEX"); }, "File-Alert! Unable to WRITE : FILEX"},
        AlertCase{"read", [] { AlertRead("FILEX"); }, "File-Alert! Unable to READ : FILEX"},
        AlertCase{"create", [] { AlertCreate(""); }, "File-Alert! Unable to CREATE : "},
        AlertCase{"seek_1", [] { AlertSeek("FILEX", 1); }, "File-Alert! Unable to SEEK RECORD:1 in : FILEX"},
        AlertCase{"seek_1234", [] { AlertSeek("DATA\\KING.TMP", 1234); },
                  "File-Alert! Unable to SEEK RECORD:1,234 in : DATA\\KING.TMP"},
        AlertCase{"seek_65535", [] { AlertSeek("", 65535); },
                  "File-Alert! Unable to SEEK RECORD:65,535 in : "},
        AlertCase{"rename", [] { AlertRename("DATA\\KING.TMP", "DATA\\KING.DAT"); },
                  "File-Alert! Unable to RENAME \"DATA\\KING.TMP\" to \"DATA\\KING.DAT\""},
        AlertCase{"rename_empty", [] { AlertRename("", ""); }, "File-Alert! Unable to RENAME \"\" to \"\""},
        AlertCase{"cut_at_255", [] { AlertWrite(k250); },
                  ("File-Alert! Unable to WRITE : " + k250).substr(0, 255)},
        AlertCase{"rename_cut_loses_closing_quote",
                  [] { AlertRename("DATA\\USERS.TMP", std::string(220, 'x')); },
                  ("File-Alert! Unable to RENAME \"DATA\\USERS.TMP\" to \"" + std::string(220, 'x'))
                      .substr(0, 255)}),
    testing_support::CaseName());

}  // namespace
