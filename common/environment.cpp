/*
 * Asks the DOS environment through software interrupts what it runs under and sums the answers up
 * in EnvKind. InitEnvironment() runs the detection first and then takes the work block.
 * DetectEnvironment() clears the found flags and calls the probes in a fixed order, where each
 * answer decides whether the next question is put.
 */
#include "environment.h"

#include "host/interrupts.h"
#include "io_result.h"
#include "program_end.h"

std::uint8_t EnvKind = 0;
void* WorkBlock = nullptr;
std::uint16_t DosMajor = 0;
std::uint16_t DosMinor = 0;
std::uint16_t Os2Code = 0;
bool Os2Found = false;
bool WindowsFound = false;
bool WindowsNtFound = false;
bool DesqviewFound = false;

namespace {

constexpr std::uint8_t kDosInterrupt = 0x21;
constexpr std::uint8_t kMultiplexInterrupt = 0x2F;

constexpr std::size_t kWorkBlockSize = 4000;

// The true version Windows NT reports for its DOS environment: 5.50.
constexpr std::uint16_t kWindowsNtTrueVersion = 0x3205;

}  // namespace

std::uint16_t GetDosVersion(std::uint16_t& minor, std::uint16_t& os2Code) {
  host::Registers in;
  in.ax = 0x3000;
  const host::Registers out = host::CallInterrupt(kDosInterrupt, in);
  // AL holds the major and AH the minor version: DOS 6.22 answers AL = 6, AH = 22.
  minor = out.Ah();
  // OS/2 gives its DOS environment version 10.x (OS/2 1.x) or 20.x (2.x).
  switch (out.Al()) {
    case 10:
      os2Code = 1;
      break;
    case 20:
      os2Code = 2;
      break;
    default:
      os2Code = 0;
      break;
  }
  return out.Al();
}

bool DesqviewPresent() {
  host::Registers in;
  in.ax = 0x2B01;
  in.cx = 0x4445;  // 'D', 'E'
  in.dx = 0x5351;  // 'S', 'Q'
  return host::CallInterrupt(kDosInterrupt, in).Al() != 0xFF;
}

bool WindowsPresent() {
  host::Registers in;
  in.ax = 0x1600;
  switch (host::CallInterrupt(kMultiplexInterrupt, in).Al()) {
    case 0x00:
    case 0x01:
    case 0x80:
    case 0xFF:
      return false;
    default:
      return true;
  }
}

std::uint16_t GetTrueDosVersion(bool& ntFound) {
  host::Registers in;
  in.ax = 0x3306;
  const host::Registers out = host::CallInterrupt(kDosInterrupt, in);
  // The high byte is the minor version and the low byte the major: 3205h is 32h = 50 and 05h = 5.
  ntFound = out.bx == kWindowsNtTrueVersion;
  return out.Bl();
}

void DetectEnvironment() {
  EnvKind = EnvNone;
  DesqviewFound = false;
  Os2Found = false;
  WindowsFound = false;
  WindowsNtFound = false;
  std::uint16_t trueMajor = 0;

  DosMajor = GetDosVersion(DosMinor, Os2Code);

  if (Os2Code == 1 || Os2Code == 2) {
    Os2Found = true;
  } else {
    DesqviewFound = DesqviewPresent();
  }

  if (!DesqviewFound && !Os2Found) {
    WindowsFound = WindowsPresent();
    // Function 3306h came with DOS 5, so older versions are not asked. trueMajor then stays 0, and
    // the kind remains EnvNone unless a probe found something.
    if (!WindowsFound && DosMajor >= 5 && DosMajor <= 9) {
      trueMajor = GetTrueDosVersion(WindowsNtFound);
    }
  }

  // The probes exclude one another, so at most one of the four flags is set here. Windows NT must
  // still be tested before trueMajor: its true version 5.50 also passes the test for 5 or later
  // and would be recorded as EnvDos5.
  if (DesqviewFound) {
    EnvKind = EnvDesqview;
  } else if (WindowsFound) {
    EnvKind = EnvWindows;
  } else if (Os2Found) {
    EnvKind = EnvOs2;
  } else if (WindowsNtFound) {
    EnvKind = EnvWindowsNt;
  } else if (trueMajor >= 5) {
    EnvKind = EnvDos5;
  }
}

void InitEnvironment() {
  DetectEnvironment();
  WorkBlock = TakeHeapBlock(kWorkBlockSize);
}
