#include "dos_errors.h"

namespace host {

const char* DosCodeText(int dosCode) {
  switch (dosCode) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 17: return "not the same device";
    case 100: return "read past the end of the file";
    case 101: return "write failed, or the disk is full";
    case 103: return "file not open";
    case 152: return "drive not ready";
    case 162: return "general failure";
    case 201: return "value out of range";
    case 203: return "not enough memory";
    default: return dosCode >= 150 && dosCode < 200 ? "device error" : "error";
  }
}

}  // namespace host
