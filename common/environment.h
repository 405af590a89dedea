// The environment detection unit: at start-up it finds out which multitasking
// environment the program runs under, records it as a kind code, and takes a
// work block of 4000 bytes from the heap that is held to the end of the run.
//
// Neither program reads the results; the start-up is part of how both begin.
#pragma once

#include <cstdint>

// The kinds of environment, the values of EnvKind.
inline constexpr std::uint8_t EnvNone = 0;       // none of the below
inline constexpr std::uint8_t EnvDesqview = 1;   // DESQview answered its installation check
inline constexpr std::uint8_t EnvWindows = 2;    // Windows in enhanced mode
inline constexpr std::uint8_t EnvOs2 = 3;        // the DOS environment of OS/2
inline constexpr std::uint8_t EnvWindowsNt = 4;  // the DOS environment of Windows NT
inline constexpr std::uint8_t EnvDos5 = 5;       // no multitasker, true DOS version 5 or later

// The unit state: zero before the start-up, set once by it, then only read.
extern std::uint8_t EnvKind;    // EnvNone to EnvDos5
extern void* WorkBlock;         // the 4000-byte block; its contents are never used
extern std::uint16_t DosMajor;  // as INT 21h function 30h reports it
extern std::uint16_t DosMinor;  // as the same call reports it
extern std::uint16_t Os2Code;   // 1 when DosMajor is 10, 2 when it is 20, else 0
extern bool Os2Found;           // Os2Code is 1 or 2
extern bool WindowsFound;       // WindowsPresent() said so
extern bool WindowsNtFound;     // the true DOS version is 5.50
extern bool DesqviewFound;      // DesqviewPresent() said so

// The start-up, run once before the driver's first statement: the detection,
// then the work block. A block that cannot be had ends the program with the
// run-time error report for 203.
void InitEnvironment();

// Fills the unit state from the probes below, in this order: the DOS version;
// DESQview, unless OS/2 was found; Windows, unless DESQview or OS/2 was found;
// the true DOS version, only when Windows was probed and not found and the
// DOS major version is 5 to 9.
void DetectEnvironment();

// The probes, one software interrupt each. None of them fails: an
// environment that does not answer is not there.

// INT 21h AX = 3000h. Returns the major version (AL) and stores the minor
// version (AH) and the OS/2 code (1 for major version 10, 2 for 20, else 0).
std::uint16_t GetDosVersion(std::uint16_t& minor, std::uint16_t& os2Code);

// INT 21h AX = 2B01h, CX = 4445h ("DE"), DX = 5351h ("SQ"): DESQview's
// installation check, a set-date call with an impossible date. AL = FFh
// (DOS refusing the date) means DESQview is absent.
bool DesqviewPresent();

// INT 2Fh AX = 1600h: the Windows enhanced-mode check. AL = 00h, 01h, 80h or
// FFh means absent, any other value present.
bool WindowsPresent();

// INT 21h AX = 3306h. Returns the true major version (BL); BX = 3205h, true
// version 5.50, is the DOS environment of Windows NT and sets ntFound.
std::uint16_t GetTrueDosVersion(bool& ntFound);
