// The findings of the look before the first change, made in one place:
// the check's line and the run's, and how each ends the run where it stops
// it, as the conversion would have met it (upgrade_plan.h).
#pragma once

#include <string>

#include "host/host_files.h"
#include "plan_entries.h"
#include "upgrade_table.h"

// The host's words for a failed outcome, or the code's where it gave none.
std::string HostText(const host::Outcome& outcome);

// A finding that stops the run: the check's line and the run's, each with
// what to do ("make it writable").
Finding Stopping(const std::string& text, const std::string& whatToDo, Stop stop, int code = 0);

// A step of a file's conversion that the look knows would fail with `code`,
// ending the run as the conversion would meet it.
Finding WouldFail(const Upgrade& upgrade, const UpgradeFile& file, FileStep step, int code,
                  const std::string& text, const std::string& whatToDo);

// Another process has the file open: the game still runs.
Finding InUse(const std::string& path);

// "12,345".
std::string Grouped(std::uint64_t value);
// "1 record", "12,345 records".
std::string Plural(std::uint64_t count, const char* one, const char* many);
