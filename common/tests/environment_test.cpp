#include "environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "host/interrupts.h"
#include "named_case.h"

namespace {

using host::Registers;

// One software interrupt as a probe raised it.
struct Probe {
  std::uint8_t number;
  Registers passed;
  friend bool operator==(const Probe&, const Probe&) = default;
};

void PrintTo(const Probe& p, std::ostream* out) {
  char text[64];
  std::snprintf(text, sizeof text, "INT %02Xh AX=%04X BX=%04X CX=%04X DX=%04X", p.number, p.passed.ax,
                p.passed.bx, p.passed.cx, p.passed.dx);
  *out << text;
}

Registers Regs(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return r;
}

// The four probes with exactly the registers they pass; every other register
// of a fresh set is zero.
const Probe kDosVersion{0x21, Regs(0x3000)};
const Probe kDesqviewCheck{0x21, Regs(0x2B01, 0, 0x4445, 0x5351)};
const Probe kWindowsCheck{0x2F, Regs(0x1600)};
const Probe kTrueDosVersion{0x21, Regs(0x3306)};

// How a machine answers the probes.
struct Machine {
  std::uint8_t dosMajor;      // INT 21h function 30h: AL
  std::uint8_t dosMinor;      // and AH
  bool desqview;              // answers its installation check
  std::uint16_t windowsAx;    // INT 2Fh AX = 1600h comes back with this AX
  bool knowsTrueVersion;      // DOS 5 and later answer function 3306h
  std::uint16_t trueVersion;  // BX from function 3306h: BL major, BH minor
};

// Answers as the machine would, with the other registers as real systems
// leave them, so that a probe reading the wrong register goes wrong; records
// every interrupt raised, whatever it is.
class ScriptedMachine final : public host::InterruptService {
 public:
  explicit ScriptedMachine(const Machine& machine) : machine_(machine) {}

  Registers Call(std::uint8_t number, Registers in) override {
    probes.push_back(Probe{number, in});
    Registers out = in;
    if (number == 0x21 && in.Ah() == 0x30) {
      out.SetAl(machine_.dosMajor);
      out.SetAh(machine_.dosMinor);
      out.bx = 0xFF00;  // OEM number FFh, serial number 0
      out.cx = 0;
    } else if (number == 0x21 && in.ax == 0x2B01) {
      if (machine_.desqview) {
        out.SetAl(0x00);
        out.bx = 0x0234;  // its version, 2.52
      } else {
        out.SetAl(0xFF);  // DOS refuses the impossible date
      }
    } else if (number == 0x21 && in.ax == 0x3306) {
      if (machine_.knowsTrueVersion) {
        out.bx = machine_.trueVersion;
        out.dx = 0x1000;  // revision 0, DOS in the high memory area
      } else {
        out.SetAl(0xFF);  // unknown subfunction, BX as it came
      }
    } else if (number == 0x2F && in.ax == 0x1600) {
      out.ax = machine_.windowsAx;
    }
    return out;
  }

  std::vector<Probe> probes;

 private:
  Machine machine_;
};

// Puts a service in for one test and the host's back at its end.
class ScopedInterruptService {
 public:
  explicit ScopedInterruptService(host::InterruptService& service) { host::SetInterruptService(&service); }
  ~ScopedInterruptService() { host::SetInterruptService(nullptr); }
  ScopedInterruptService(const ScopedInterruptService&) = delete;
  ScopedInterruptService& operator=(const ScopedInterruptService&) = delete;
};

// Leaves the state as far from the expected as possible, so that a value the
// detection forgets to set shows.
void SpoilState() {
  EnvKind = 0xEE;
  DosMajor = 0xEEEE;
  DosMinor = 0xEEEE;
  Os2Code = 0xEEEE;
  Os2Found = true;
  WindowsFound = true;
  WindowsNtFound = true;
  DesqviewFound = true;
}

struct Detected {
  std::uint8_t envKind;
  std::uint16_t dosMajor;
  std::uint16_t dosMinor;
  std::uint16_t os2Code;
  bool os2Found;
  bool windowsFound;
  bool windowsNtFound;
  bool desqviewFound;
  friend bool operator==(const Detected&, const Detected&) = default;
};

void PrintTo(const Detected& d, std::ostream* out) {
  *out << "EnvKind " << int{d.envKind} << ", DOS " << d.dosMajor << "." << d.dosMinor << ", Os2Code "
       << d.os2Code << ", OS/2 " << d.os2Found << ", Windows " << d.windowsFound << ", Windows NT "
       << d.windowsNtFound << ", DESQview " << d.desqviewFound;
}

Detected StateNow() {
  return Detected{EnvKind,  DosMajor,     DosMinor,       Os2Code,
                  Os2Found, WindowsFound, WindowsNtFound, DesqviewFound};
}

struct DetectionCase {
  const char* name;
  Machine machine;
  Detected expected;
  std::vector<Probe> probes;
};

using testing_support::PrintTo;

constexpr std::uint16_t kNoWindows = 0x1600;  // nobody answers: AL stays 00h
constexpr std::uint16_t kDos622True = 0x1606;

class EnvironmentDetection : public testing::TestWithParam<DetectionCase> {};

TEST_P(EnvironmentDetection, RecordsTheEnvironmentFromTheProbesInOrder) {
  const DetectionCase& c = GetParam();
  ScriptedMachine machine(c.machine);
  ScopedInterruptService using_machine(machine);
  SpoilState();

  DetectEnvironment();

  EXPECT_EQ(StateNow(), c.expected);
  EXPECT_EQ(machine.probes, c.probes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentDetection,
    testing::Values(DetectionCase{"Dos401_TrueVersionNotAsked",
                                  {4, 1, false, kNoWindows, false, 0},
                                  {EnvNone, 4, 1, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck}},
                    DetectionCase{"Dos622",
                                  {6, 22, false, kNoWindows, true, kDos622True},
                                  {EnvDos5, 6, 22, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"Dos500_TrueMajorFiveIsNotWindowsNt",
                                  {5, 0, false, kNoWindows, true, 0x0005},
                                  {EnvDos5, 5, 0, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"DosMajor9_TrueVersionAsked",
                                  {9, 0, false, kNoWindows, true, 0x0009},
                                  {EnvDos5, 9, 0, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"DosMajor11_TrueVersionNotAsked",
                                  {11, 0, false, kNoWindows, true, 0x000B},
                                  {EnvNone, 11, 0, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck}},
                    // A version table makes an old DOS report 5.0; it does not know
                    // function 3306h, so the true major version stays 0.
                    DetectionCase{"ReportedDos5OnOldDos_TrueVersionDecides",
                                  {5, 0, false, kNoWindows, false, 0},
                                  {EnvNone, 5, 0, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"Windows31Enhanced",
                                  {6, 22, false, 0x0A03, true, kDos622True},
                                  {EnvWindows, 6, 22, 0, false, true, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck}},
                    DetectionCase{"Windows4Enhanced",
                                  {7, 10, false, 0x0004, true, 0x0A07},
                                  {EnvWindows, 7, 10, 0, false, true, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck}},
                    DetectionCase{"WindowsAnswer01_NotFound",
                                  {6, 22, false, 0x1601, true, kDos622True},
                                  {EnvDos5, 6, 22, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"WindowsAnswer80_NotFound",
                                  {6, 22, false, 0x1680, true, kDos622True},
                                  {EnvDos5, 6, 22, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"WindowsAnswerFF_NotFound",
                                  {6, 22, false, 0x16FF, true, kDos622True},
                                  {EnvDos5, 6, 22, 0, false, false, false, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"Os2_2x_NothingElseProbed",
                                  {20, 30, false, kNoWindows, true, 0x1E14},
                                  {EnvOs2, 20, 30, 2, true, false, false, false},
                                  {kDosVersion}},
                    DetectionCase{"Os2_1x_NothingElseProbed",
                                  {10, 30, false, kNoWindows, true, 0x1E0A},
                                  {EnvOs2, 10, 30, 1, true, false, false, false},
                                  {kDosVersion}},
                    DetectionCase{"WindowsNt",
                                  {5, 0, false, kNoWindows, true, 0x3205},
                                  {EnvWindowsNt, 5, 0, 0, false, false, true, false},
                                  {kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}},
                    DetectionCase{"Desqview_WindowsNotProbed",
                                  {6, 22, true, kNoWindows, true, kDos622True},
                                  {EnvDesqview, 6, 22, 0, false, false, false, true},
                                  {kDosVersion, kDesqviewCheck}},
                    DetectionCase{"DesqviewOnDos401",
                                  {4, 1, true, kNoWindows, false, 0},
                                  {EnvDesqview, 4, 1, 0, false, false, false, true},
                                  {kDosVersion, kDesqviewCheck}}),
    testing_support::CaseName());

// The host has no DOS and no multitasker.
TEST(EnvironmentOnTheHost, AnswersAsAMachineWithoutDosOrMultitasker) {
  struct Answer {
    Probe probe;
    Registers out;
  } answers[] = {
      {kDosVersion, Regs(0x0000)},                        // version 0.0
      {kDesqviewCheck, Regs(0x2BFF, 0, 0x4445, 0x5351)},  // AL = FFh: date refused
      {kWindowsCheck, Regs(0x1600)},                      // AL = 00h: nobody answered
      {kTrueDosVersion, Regs(0x3306, 0)},                 // BX = 0
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(testing::PrintToString(a.probe));
    EXPECT_EQ(host::CallInterrupt(a.probe.number, a.probe.passed), a.out);
  }

  SpoilState();
  DetectEnvironment();
  EXPECT_EQ(StateNow(), (Detected{EnvNone, 0, 0, 0, false, false, false, false}));
}

TEST(EnvironmentStartUp, DetectsThenTakesAWorkBlock) {
  ScriptedMachine machine({6, 22, false, kNoWindows, true, kDos622True});
  ScopedInterruptService using_machine(machine);
  SpoilState();
  WorkBlock = nullptr;

  InitEnvironment();

  EXPECT_EQ(EnvKind, EnvDos5);
  EXPECT_EQ(machine.probes,
            (std::vector<Probe>{kDosVersion, kDesqviewCheck, kWindowsCheck, kTrueDosVersion}));
  ASSERT_NE(WorkBlock, nullptr);
}

// Runs the start-up on the host and tells, on standard error and in the exit
// status, whether the state was zero before it and as on the host after it.
[[noreturn]] void RunStartUpAndReport() {
  const Detected zero{0, 0, 0, 0, false, false, false, false};
  const bool zeroBefore = StateNow() == zero && WorkBlock == nullptr;
  InitEnvironment();
  const bool hostAfter = StateNow() == zero && WorkBlock != nullptr;
  std::fprintf(stderr, "zero before: %d, host after: %d\n", zeroBefore, hostAfter);
  std::exit(zeroBefore && hostAfter ? 0 : 1);  // NOLINT(concurrency-mt-unsafe): one thread here
}

// The check runs in a freshly started test program, where nothing has run
// the start-up yet.
TEST(EnvironmentStartUpDeathTest, StateIsZeroBeforeTheStartUpAndAsOnTheHostAfterIt) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunStartUpAndReport(), testing::ExitedWithCode(0), "zero before: 1, host after: 1");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
