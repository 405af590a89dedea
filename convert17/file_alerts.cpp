/*
 * Builds the alert texts and writes each to the console as a single line. Reporters that end in
 * one file name go through Alert, which sets the colour; the rename reporter writes its line
 * itself.
 */
#include "file_alerts.h"

#include "console_kit.h"

namespace {

constexpr std::uint8_t kLightRed = 12;
const Text kQuote = "\"";

void Alert(const Text& prefix, const Text& name) { WriteLineColor(kLightRed, JoinText(prefix, name)); }

}  // namespace

void AlertDeniedAccess(const Text& name) { Alert("File-Alert! Denied ACCESS : ", name); }

void AlertFileSize(const Text& name) { Alert("File-Alert! Unable to get FILESIZE of : ", name); }

void AlertDelete(const Text& name) { Alert("File-Alert! Unable to DELETE : ", name); }

void AlertClose(const Text& name) { Alert("File-Alert! Unable to CLOSE : ", name); }

void AlertWrite(const Text& name) { Alert("File-Alert! Unable to WRITE : ", name); }

void AlertSeek(const Text& name, std::uint16_t recordNumber) {
  // The number belongs in the middle of the line, so the prefix is built first and Alert adds the
  // name.
  Text line = JoinText("File-Alert! Unable to SEEK RECORD:", IntToGroupedText(recordNumber));
  line = JoinText(line, " in : ");
  Alert(line, name);
}

void AlertRead(const Text& name) { Alert("File-Alert! Unable to READ : ", name); }

void AlertCreate(const Text& name) { Alert("File-Alert! Unable to CREATE : ", name); }

void AlertRename(const Text& oldName, const Text& newName) {
  // Text follows the first name here, so Alert does not fit. Names A and B end the line as RENAME
  // "A" to "B".
  Text line = JoinText("File-Alert! Unable to RENAME ", kQuote);
  line = JoinText(line, oldName);
  line = JoinText(line, kQuote);
  line = JoinText(line, " to ");
  line = JoinText(line, kQuote);
  line = JoinText(line, newName);
  line = JoinText(line, kQuote);
  WriteLineColor(kLightRed, line);
}
