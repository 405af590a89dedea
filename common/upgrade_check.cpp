/*
 * Prints an upgrade's plan as a report and turns it into the exit status. CheckUpgrade surveys
 * first, then feeds the plan's notes and findings through one CheckReport, whose count of findings
 * alone decides the closing line and the status.
 */
#include "upgrade_check.h"

#include "plan_findings.h"
#include "console.h"
#include "host/diagnostics.h"
#include "host/host_files.h"
#include "host/system.h"
#include "host/visible_text.h"
#include "io_result.h"
#include "program_end.h"

namespace {

// The report is plain text in the terminal's own colours; the names in it
// (an owner's account, the host's spelling of a file) are shown visible.
void Show(const std::string& line) {
  ConsoleWritePlainLine(host::VisibleText(line));
  CheckIo();
}

}  // namespace

void CheckReport::Note(const std::string& line) { Show(line); }

void CheckReport::Finding(const std::string& line) {
  ++findings_;
  Show(line);
}

void CheckReport::Finish() {
  if (findings_ == 0) {
    Show("The upgrade would go through and carry every byte.");
  } else {
    Show("The upgrade would not go through as it is: " + Plural(findings_, "finding", "findings") +
         " above.");
  }
  // One finding or many give 1, not the count: a POSIX exit status keeps eight bits, so 256 would
  // read as 0.
  EndProgram(findings_ == 0 ? 0 : 1);
}

void CheckUpgrade(const Upgrade& upgrade, void (*more)(CheckReport&, const UpgradePlan&)) {
  NoteWhenNoGameDirectory(upgrade.outsideData);
  const UpgradePlan plan = SurveyUpgrade(upgrade);
  CheckReport report;
  for (const FilePlan& file : plan.files) {
    for (const std::string& note : file.notes) report.Note(note);
    for (const ::Finding& finding : file.findings) report.Finding(finding.check);
  }
  // Runs before the closing lines, so findings it reports still count.
  if (more != nullptr) more(report, plan);
  for (const std::string& note : plan.notes) report.Note(note);
  // A finding with Stop::kNone, such as a missing DATA, counts here too, though it does not stop a
  // run.
  for (const ::Finding& finding : plan.findings) report.Finding(finding.check);
  report.Finish();
}

void NoteWhenNoGameDirectory(std::span<const char* const> files) {
  if (!NoGameDirectoryHere(files)) return;
  const std::string here = host::CurrentDirectory();
  // An empty path still leaves a readable sentence.
  host::WriteDiagnostic("there is no DATA directory in " +
                        (here.empty() ? std::string("this directory") : here) +
                        ": this does not look like a Quelmyr game directory. Run the program in the "
                        "directory that holds DATA (or name that one with -C DIR).");
}
