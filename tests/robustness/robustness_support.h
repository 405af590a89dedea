// What the robustness tests share: running the built programs (each one
// in programs.h), small file systems, files read whole.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "file_bytes.h"
#include "programs.h"
#include "reference_layouts.h"
#include "run_program.h"
#include "runtime_error_report.h"
#include "scoped_tmpfs.h"

namespace robustness {

using reference::Bytes;
using reference::Converted;
using reference::GameFiles;
using testing_support::ProgramUnderTest;
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs a program in `directory` with its keys from a pipe.
testing_support::RunResult RunIn(const std::string& program, const std::string& directory,
                                 const std::string& keys, const Environment& environment = {});

// Runs a program in `directory` with `arguments`: `keys` from a pipe, or
// no input at all when there are none.
testing_support::RunResult RunWith(const std::string& program, const std::string& directory,
                                   std::vector<std::string> arguments, const std::string& keys = "",
                                   const Environment& environment = {});

// Files read and written whole.
using testing_support::ReadFile;
using testing_support::WriteFile;
bool Exists(const std::string& path);  // without following a link
bool IsDirectory(const std::string& path);

// A tmpfs for one test, as the other suites have it.
using testing_support::ScopedTmpfs;

// The files of a game directory that the programs convert; empty where a
// file is missing.
GameFiles ReadGameFiles(const std::string& directory);

// Empty when `directory` holds `expected` (the mail file's date stamps
// aside) under the old names, with no temporary file beside them; else what
// differs, for the test's message.
std::string DifferencesFrom(const std::string& directory, const GameFiles& expected);

// The run-time error report that ends a run, as a pattern.
using testing_support::ReportPattern;

// The texts after the question was answered Yes.
std::string AfterTheAnswer(const std::string& output);

// The path of a program found on PATH; empty when it is not installed.
std::string FindProgram(const std::string& name);

// Regular expression pieces: `text` matched literally.
std::string Literal(const std::string& text);

}  // namespace robustness
