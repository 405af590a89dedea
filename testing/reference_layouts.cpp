#include "reference_layouts.h"

#include <cstdio>
#include <cstring>

namespace reference {
namespace {

// The bytes the 0.17 layout appends to every player record.
constexpr std::uint8_t kPlayerTail[kPlayerV17 - kPlayerV16] = {0, 0, 0, 0, 10, 2, 0};

}  // namespace

void PutText(Bytes& record, std::size_t offset, std::uint8_t lengthByte, const std::string& chars) {
  record.at(offset) = lengthByte;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    record.at(offset + 1 + i) = static_cast<std::uint8_t>(chars[i]);
  }
}

void StoreText(const std::uint8_t* from, std::uint8_t* to, std::size_t capacity) {
  const std::size_t length = from[0] < capacity ? from[0] : capacity;
  to[0] = static_cast<std::uint8_t>(length);
  std::memcpy(to + 1, from + 1, length);
}

bool PlayerFits(const std::uint8_t* old) {
  if (old[kPlayerByte2] > kPlayerByte2Max) return false;
  for (std::size_t i = 0; i < kPlayerByteList1Count; ++i) {
    if (old[kPlayerByteList1 + i] > kPlayerByteList1Max) return false;
  }
  return old[kPlayerByte13] <= kPlayerByte13Max;
}

void Player(const std::uint8_t* old, std::uint8_t* next) {
  std::vector<bool> inText(kPlayerV16, false);
  for (const TextField& text : kPlayerTexts) {
    for (std::size_t k = 0; k <= text.capacity; ++k) inText[text.offset + k] = true;
    StoreText(old + text.offset, next + text.offset, text.capacity);
  }
  for (std::size_t i = 0; i < kPlayerV16; ++i) {
    if (!inText[i]) next[i] = old[i];
  }
  std::memcpy(next + kPlayerV16, kPlayerTail, sizeof kPlayerTail);
}

void King(const std::uint8_t* old, std::uint8_t* next) {
  StoreText(old + kKingText.offset, next + kKingText.offset, kKingText.capacity);
  std::memcpy(next + 31, old + 31, 14);  // kingByte1 .. kingByte6
  next[45] = 3;                          // kingWord1
  next[46] = 0;
  next[47] = 0;  // kingByte7
  // 48 .. 62, kingBlock: never written.
  next[63] = 0;  // kingWord2
  next[64] = 0;
  for (std::size_t i = 0; i < kKingTextCount; ++i) {
    StoreText(old + OldKingText(i), next + NewKingText(i), 30);
  }
  std::memcpy(next + 220, old + 203, 43);  // kingLongs, kingBytesA, kingBytesB, the tail
}

void Mail(const std::uint8_t* old, std::uint8_t* next, const std::string& stamp) {
  StoreText(old + kMailSender.offset, next + kMailSender.offset, kMailSender.capacity);
  next[kMailStamp] = kMailStampLength;
  std::memcpy(next + kMailStamp + 1, stamp.data(), kMailStampLength);
  next[38] = old[38];
  StoreText(old + kMailSubject.offset, next + kMailSubject.offset, kMailSubject.capacity);
  next[70] = 0;
  // A line takes at most its own 70 characters, even when its length byte
  // says more.
  for (int i = 1; i <= static_cast<int>(kMailLines); ++i) {
    StoreText(old + OldMailLine(i), next + NewMailLine(i), kMailLineCapacity);
  }
}

std::string Stamp(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", month % 100, day % 100, (year - 1900) % 100);
  return text;
}

Bytes PlayerFile(const Bytes& old, Bytes& carry, bool* fits) {
  Bytes out;
  if (fits != nullptr) *fits = true;
  for (std::size_t at = 0; at + kPlayerV16 <= old.size(); at += kPlayerV16) {
    if (!PlayerFits(old.data() + at)) {
      if (fits != nullptr) *fits = false;
      break;
    }
    Player(old.data() + at, carry.data());
    out.insert(out.end(), carry.begin(), carry.end());
  }
  return out;
}

Bytes KingFile(const Bytes& old, Bytes& carry) {
  Bytes out;
  for (std::size_t at = 0; at + kKingV16 <= old.size(); at += kKingV16) {
    King(old.data() + at, carry.data());
    out.insert(out.end(), carry.begin(), carry.end());
  }
  return out;
}

Bytes MailFile(const Bytes& old, Bytes& carry, const std::string& stamp) {
  return MailFile(old, carry, std::vector<std::string>(old.size() / kMailV15, stamp));
}

Bytes MailFile(const Bytes& old, Bytes& carry, const std::vector<std::string>& stamps) {
  Bytes out;
  std::size_t k = 0;
  for (std::size_t at = 0; at + kMailV15 <= old.size(); at += kMailV15, ++k) {
    Mail(old.data() + at, carry.data(), stamps.at(k));
    out.insert(out.end(), carry.begin(), carry.end());
  }
  return out;
}

Bytes FileThrough(const std::string& file, const Bytes& old, Buffers& run) {
  if (file == "MAIL") return MailFile(old, run.mail, "000000");
  if (file == "KING") return KingFile(old, run.king);
  return PlayerFile(old, run.player);
}

bool InNewLayout(const std::string& file, const Bytes& bytes) {
  const bool mail = file == "MAIL", king = file == "KING";
  const std::size_t size = mail ? kMailV16 : king ? kKingV17 : kPlayerV17;
  if (bytes.empty() || bytes.size() % size != 0) return false;
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    const std::uint8_t* record = bytes.data() + at;
    if (mail) {
      if (record[kMailStamp] != kMailStampLength || record[70] != 0) return false;
      for (std::size_t k = 1; k <= kMailStampLength; ++k) {
        if (record[kMailStamp + k] < '0' || record[kMailStamp + k] > '9') return false;
      }
    } else if (king) {
      if (record[45] != 3) return false;
      for (std::size_t k = 46; k < NewKingText(0); ++k) {
        if (record[k] != 0) return false;
      }
    } else {
      if (std::memcmp(record + kPlayerV16, kPlayerTail, sizeof kPlayerTail) != 0) return false;
    }
  }
  return true;
}

namespace {

bool TextFits(const std::uint8_t* record, TextField text) { return record[text.offset] <= text.capacity; }

// Every record of `size` bytes has an old record's shape.
bool OldShape(const std::string& file, const Bytes& bytes) {
  const bool mail = file == "MAIL", king = file == "KING";
  const std::size_t size = mail ? kMailV15 : king ? kKingV16 : kPlayerV16;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    const std::uint8_t* record = bytes.data() + at;
    if (mail) {
      if (!TextFits(record, kMailSender) || !TextFits(record, kMailSubject)) return false;
      for (int line = 1; line <= static_cast<int>(kMailLines); ++line) {
        if (!TextFits(record, {OldMailLine(line), kMailLineCapacity})) return false;
      }
    } else if (king) {
      if (!TextFits(record, kKingText)) return false;
      for (std::size_t i = 0; i < kKingTextCount; ++i) {
        if (!TextFits(record, {OldKingText(i), 30})) return false;
      }
    } else {
      for (const TextField& text : kPlayerTexts) {
        if (!TextFits(record, text)) return false;
      }
      if (record[kPlayerByte2] > kPlayerByte2Max || record[kPlayerByte13] > kPlayerByte13Max) return false;
      for (std::size_t i = 0; i < kPlayerByteList1Count; ++i) {
        if (record[kPlayerByteList1 + i] > kPlayerByteList1Max) return false;
      }
    }
  }
  return true;
}

}  // namespace

Judgement Judge(const std::string& file, const Bytes& bytes) {
  const bool mail = file == "MAIL", king = file == "KING";
  const std::size_t newSize = mail ? kMailV16 : king ? kKingV17 : kPlayerV17;
  const std::size_t oldSize = mail ? kMailV15 : king ? kKingV16 : kPlayerV16;
  if (bytes.empty() || bytes.size() % newSize != 0) return Judgement::kConvert;
  const bool newValues = InNewLayout(file, bytes);
  if (bytes.size() % oldSize != 0) return Judgement::kLeft;
  const bool oldShape = OldShape(file, bytes);
  if (newValues == oldShape) return Judgement::kUndecided;
  return newValues ? Judgement::kLeft : Judgement::kConvert;
}

bool SameMailIgnoringStamps(Bytes a, Bytes b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at + kMailV16 <= a.size(); at += kMailV16) {
    for (std::size_t k = kMailStamp; k <= kMailStamp + kMailStampLength; ++k) a[at + k] = b[at + k] = 0;
  }
  return a == b;
}

bool SameConversion(const std::string& file, const Bytes& a, const Bytes& b) {
  return file == "MAIL" ? SameMailIgnoringStamps(a, b) : a == b;
}

Bytes& GameFiles::Of(const std::string& file) {
  return file == "MAIL" ? mail : file == "USERS" ? users : file == "NPCS" ? npcs : king;
}

const Bytes& GameFiles::Of(const std::string& file) const {
  return file == "MAIL" ? mail : file == "USERS" ? users : file == "NPCS" ? npcs : king;
}

GameFiles Converted(const GameFiles& old) {
  Buffers run;
  GameFiles converted;
  converted.mail = MailFile(old.mail, run.mail, "000000");
  converted.users = PlayerFile(old.users, run.player);
  converted.npcs = PlayerFile(old.npcs, run.player);
  converted.king = KingFile(old.king, run.king);
  return converted;
}

}  // namespace reference
