// One look at every file of an upgrade, after the answer and before the
// first change, and the plan it gives: what stands at each name, its
// identity and size, its layout with the evidence, the records to convert,
// the leftover temporary file beside it, and every finding. --check prints
// the plan; the run acts on it, so what the check says is what the run does.
//
// A finding that stops the upgrade ends the run before the first change,
// with every file as it was, in the way the conversion would have met it:
// where the conversion would have ended with a run-time error report (a
// value out of range, a file that cannot be opened where that ends the
// program), with that same report; where it would have alerted and gone
// on, with a line and the closing warning.
#pragma once

#include <span>

#include "plan_entries.h"
#include "upgrade_table.h"

// Looks at every file of the upgrade once and makes the plan. Changes nothing.
UpgradePlan SurveyUpgrade(const Upgrade& upgrade);

// Whether this does not look like a game directory: there is no DATA
// directory and none of `files` (the program's files outside it) is there
// either.
bool NoGameDirectoryHere(std::span<const char* const> files);

// Ends the run before the first change when a finding stops it: a line on
// standard error for each, then the end of the first. Returns when none
// does, and also when the one that does is met by the conversion of its
// file at a step that changes nothing, no file before it having changed
// (and, where the conversion alerts and goes on, no file after it
// changing either): the run then ends there as it always did, its line on
// standard error said first.
void EndWhereThePlanStops(const UpgradePlan& plan);
