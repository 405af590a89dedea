// What one look at one file of an upgrade finds: what stands at its name,
// its layout from one read of its records, the records to convert, the
// leftovers beside it, and every finding; its plan entry (upgrade_plan.h).
#pragma once

#include "plan_entries.h"
#include "upgrade_table.h"

// Looks at the file once and makes its plan entry. Changes nothing.
FilePlan SurveyFile(const Upgrade& upgrade, const UpgradeFile& file);

// Whether files that look converted and changed since, or whose layout
// cannot be told, are converted as old files all the same (--convert-anyway).
void SetConvertAnyway(bool convert);
