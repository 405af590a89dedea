#include "interrupts.h"

namespace host {
namespace {

// The host has no DOS and no multitasker, and answers the start-up probes as
// such a machine would:
//   INT 21h AH = 30h (DOS version):       version 0.0, AL = 0, AH = 0.
//   INT 21h AX = 2B01h (set date, with DESQview's installation check in
//     CX and DX): the date is invalid and nobody else answers, AL = FFh.
//   INT 21h AX = 3306h (true DOS version): BX = 0.
//   INT 2Fh AX = 1600h (Windows enhanced-mode check): nobody answers, AL
//     stays 00h.
// Any other call leaves the registers as they came in.
class HostInterrupts final : public InterruptService {
 public:
  Registers Call(std::uint8_t number, Registers in) override {
    Registers out = in;
    if (number == 0x21) {
      if (in.Ah() == 0x30) {
        out.SetAl(0);
        out.SetAh(0);
      } else if (in.ax == 0x2B01) {
        out.SetAl(0xFF);
      } else if (in.ax == 0x3306) {
        out.bx = 0;
      }
    } else if (number == 0x2F && in.ax == 0x1600) {
      out.SetAl(0x00);
    }
    return out;
  }
};

HostInterrupts hostInterrupts;
InterruptService* serviceInUse = &hostInterrupts;

}  // namespace

InterruptService& Interrupts() { return *serviceInUse; }

void SetInterruptService(InterruptService* service) {
  serviceInUse = service != nullptr ? service : &hostInterrupts;
}

}  // namespace host
