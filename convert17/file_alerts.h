// The File-Alert lines with which convert17 reports a failed file
// operation: one light red line each, cut at 255 characters. A reporter
// neither reads nor clears the I/O result and never stops the program.
#pragma once

#include <cstdint>

#include "text.h"

void AlertDeniedAccess(const Text& name);
void AlertFileSize(const Text& name);
void AlertDelete(const Text& name);
void AlertClose(const Text& name);
void AlertWrite(const Text& name);
void AlertSeek(const Text& name, std::uint16_t recordNumber);
void AlertRead(const Text& name);
void AlertCreate(const Text& name);
void AlertRename(const Text& oldName, const Text& newName);
