/*
 * Erases leftover files by name and reports failures on screen without stopping. RemoveStaleFiles
 * takes the online list from OnlineListToErase, which the preflight asks too, so both mean the
 * same file.
 */
#include "stale_files16.h"

#include "colors.h"
#include "console_kit.h"

const char* const introScreenNames[8] = {
    "qmintro1.ans", "qmintro1.asc", "qmintro2.ans", "qmintro2.asc",
    "qmintro3.ans", "qmintro3.asc", "qmintro4.ans", "qmintro4.asc",
};

const char* OnlineListToErase() {
  // With both files present only this one is erased and DATA\ONLINERS.DAT stays.
  if (FileExists("ONLINERS.DAT")) return "ONLINERS.DAT";
  if (FileExists("DATA\\ONLINERS.DAT")) return "DATA\\ONLINERS.DAT";
  return nullptr;
}

void RemoveStaleFiles() {
  if (const char* const onlineList = OnlineListToErase()) {
    WriteLineColor(color::kLightRed, JoinText("Erasing : ", onlineList));
    if (!EraseFile(onlineList)) {
      WriteLineColor(color::kLightRed, JoinText(JoinText("Unable to delete : ", onlineList), " !"));
    }
  } else {
    WriteLineColor(color::kLightRed, "See to it that you erase the file : ONLINERS.DAT !");
  }

  for (const Text name : introScreenNames) {
    const Text path = JoinText("DATA\\", name);
    if (FileExists(path) && !EraseFile(path)) {
      WriteLineColor(color::kLightRed, JoinText(JoinText("Unable to delete : ", name), " !"));
    }
  }
}
