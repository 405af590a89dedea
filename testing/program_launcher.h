// Which build's programs the tests start, and through what. By default the
// programs built beside the tests, started as they are. The environment may
// name another build tree of the same sources instead, a cross build for
// another architecture, and a launcher that runs its programs on this
// machine, as CTest runs a cross build's programs through
// CMAKE_CROSSCOMPILING_EMULATOR (scripts/foreign-hosts runs the program
// tests so, under qemu-user):
//
//   QUELMYR_TEST_PROGRAMS  the other build tree: for each program built here
//                          (convert16, convert17, the test-only *_faulty
//                          programs) the tests start the one at the same place
//                          in it
//   QUELMYR_TEST_LAUNCHER  the launcher and its arguments, separated by
//                          spaces ("qemu-arm-static"), in front of each
//                          program of the tree under test
//
// With a launcher, the path a test gets for a program is that of a small
// script, <tree under test>/test-launchers/<the program's place in the tree>,
// which starts the launcher with the program and its arguments (exec, so
// that the test's child is the launcher itself). So the launcher comes in
// front of convert16 and convert17 however a test starts them: through
// RunProgram, PipedProcess or PtySession, or through a shell, strace, tmux
// or a fork and exec of its own. A path of this build tree that a test holds
// itself (the *_faulty programs') is taken from the tree under test where
// RunProgram, PipedProcess or PtySession start it, not where the test starts
// it on its own.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The program the tests start for one built here (its path in this build
// tree): the one at the same place in the tree under test, or its launching
// script where a launcher is named; any other path as it is.
std::string LaunchedProgram(const std::string& builtHere);

// The command line that starts `program` with `arguments`, the program as
// LaunchedProgram gives it.
std::vector<std::string> LaunchCommand(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace testing_support
