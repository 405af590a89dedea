#include "upgrade16.h"

#include "colors.h"
#include "console_kit.h"
#include "upgrade_files16.h"
#include "upgrade_run.h"

const char* const introScreenNames[8] = {
    "qmintro1.ans", "qmintro1.asc", "qmintro2.ans", "qmintro2.asc",
    "qmintro3.ans", "qmintro3.asc", "qmintro4.ans", "qmintro4.asc",
};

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

void RunUpgrade16() { RunUpgrade(kUpgrade16); }
