// The software interrupts of the machine, reached through one narrow door: an
// interrupt number and the registers AX, BX, CX and DX going in, the same
// registers as the interrupt leaves them coming out.
//
// The programs run on a host without DOS, so the host's service answers as a
// machine with neither DOS nor a multitasker would; tests put in a service of
// their own that answers as a given machine does.
#pragma once

#include <cstdint>

namespace host {

// The general registers as the 8086 holds them: AX is AH (high byte) and AL
// (low byte), BX is BH and BL, and so on. A fresh set is all zero.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;

  std::uint8_t Al() const { return Low(ax); }
  std::uint8_t Ah() const { return High(ax); }
  std::uint8_t Bl() const { return Low(bx); }

  void SetAl(std::uint8_t value) { ax = WithLow(ax, value); }
  void SetAh(std::uint8_t value) { ax = WithHigh(ax, value); }

  friend bool operator==(const Registers&, const Registers&) = default;

 private:
  static std::uint8_t Low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFFu); }
  static std::uint8_t High(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
  static std::uint16_t WithLow(std::uint16_t word, std::uint8_t low) {
    return static_cast<std::uint16_t>((word & 0xFF00u) | low);
  }
  static std::uint16_t WithHigh(std::uint16_t word, std::uint8_t high) {
    return static_cast<std::uint16_t>((word & 0x00FFu) | (high << 8));
  }
};

class InterruptService {
 public:
  virtual ~InterruptService() = default;

  // Raises software interrupt `number` with the registers `in` and returns
  // the registers as the interrupt leaves them.
  virtual Registers Call(std::uint8_t number, Registers in) = 0;
};

// The service in use: the host's, unless another has been put in.
InterruptService& Interrupts();

// Puts another service in (it must outlive its use); nullptr puts the host's
// back.
void SetInterruptService(InterruptService* service);

// Raises an interrupt through the service in use.
inline Registers CallInterrupt(std::uint8_t number, Registers in) { return Interrupts().Call(number, in); }

}  // namespace host
