// Text fields of records: a LenText<N> holds at most N characters in N+1
// bytes, the length first. Storing a text writes the length and that many
// characters and leaves the bytes behind them as they were.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t N>
struct LenText {
  std::uint8_t length;
  std::uint8_t chars[N];

  // The stored characters; a length byte above the capacity counts as the
  // capacity, so nothing is read outside the field.
  std::string_view View() const {
    return {reinterpret_cast<const char*>(chars), std::min<std::size_t>(length, N)};
  }

  // The length byte within the capacity, as every text the game writes has it.
  bool Fits() const { return length <= N; }
};
static_assert(sizeof(LenText<30>) == 31 && alignof(LenText<30>) == 1);

// Stores a text with capacity N: the length min(L, N) and that many
// characters; the field's bytes behind them keep what they held.
template <std::size_t N>
void StoreText(LenText<N>& target, std::string_view text) {
  const std::size_t length = std::min(text.size(), N);
  target.length = static_cast<std::uint8_t>(length);
  std::memcpy(target.chars, text.data(), length);
}

// Copies a text field into another: only the source's length byte and
// characters (cut to the capacities), never its bytes behind the length.
template <std::size_t N, std::size_t M>
void AssignText(LenText<N>& target, const LenText<M>& source) {
  StoreText(target, source.View());
}
