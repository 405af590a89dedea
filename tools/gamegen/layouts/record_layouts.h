// The layouts of the game's records as our own tools know them, written
// from the byte offsets and independent of the programs' own record types:
// the size of each record, where its text fields stand and how much each
// holds, and the values that a conversion writes. The game generator
// writes old records by them; the tests' reference model (testing/) and
// every test take each of these facts from here. A text field is a length
// byte followed by its capacity of characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace reference {

// Record sizes: mail 0.14/0.15 and 0.16, player and king 0.16 (the layout
// that 0.15 shares) and 0.17.
inline constexpr std::size_t kMailV15 = 1135, kMailV16 = 1436;
inline constexpr std::size_t kPlayerV16 = 1306, kPlayerV17 = 1313;
inline constexpr std::size_t kKingV16 = 246, kKingV17 = 263;

struct TextField {
  std::size_t offset;
  std::size_t capacity;
};

// The text fields of the player record, at the same offsets in both
// releases: text1 to text4, text5, text6, the six of textList1, the four of
// textList2.
inline constexpr std::array<TextField, 16> kPlayerTexts = {{
    {0, 30},
    {31, 30},
    {128, 40},
    {169, 20},
    {1116, 70},
    {1271, 30},
    {302, 70},
    {373, 70},
    {444, 70},
    {515, 70},
    {586, 70},
    {657, 70},
    {743, 70},
    {814, 70},
    {885, 70},
    {956, 70},
}};

// The narrowed bytes of the player record and their 0.17 ranges: byte2,
// the 15 bytes of byteList1, byte13.
inline constexpr std::size_t kPlayerByte2 = 63, kPlayerByteList1 = 287, kPlayerByte13 = 729;
inline constexpr std::size_t kPlayerByteList1Count = 15;
inline constexpr unsigned kPlayerByte2Max = 9, kPlayerByteList1Max = 14, kPlayerByte13Max = 10;

// The bytes that the 0.17 layout appends to every player record, as a
// conversion writes them: long32 0, byte28 10, byte29 2, byte30 0.
inline constexpr std::array<std::uint8_t, kPlayerV17 - kPlayerV16> kPlayerAppended = {0, 0, 0, 0, 10, 2, 0};

// The king record: kingText at 0 in both releases, and the five kingTexts
// of 30 characters each, which move by 17 bytes.
inline constexpr TextField kKingText = {0, 30};
inline constexpr std::size_t kKingTextCount = 5, kKingTextsCapacity = 30;
inline constexpr std::size_t OldKingText(std::size_t i) { return 48 + 31 * i; }  // i from 0
inline constexpr std::size_t NewKingText(std::size_t i) { return 65 + 31 * i; }

// The mail record: the sender at 0 and the subject at 39, 30 characters
// each, then the 15 lines of 70 characters, which the 0.16 layout spaces
// 91 bytes apart; the date stamp of the 0.16 layout, six characters at 31.
inline constexpr TextField kMailSender = {0, 30}, kMailSubject = {39, 30};
inline constexpr std::size_t kMailLines = 15, kMailLineCapacity = 70;
inline constexpr std::size_t OldMailLine(int i) {
  return 70 + 71 * static_cast<std::size_t>(i - 1);
}  // i from 1
inline constexpr std::size_t NewMailLine(int i) { return 71 + 91 * static_cast<std::size_t>(i - 1); }
inline constexpr std::size_t kMailStamp = 31, kMailStampLength = 6;

}  // namespace reference
