/*
 * Converts old player, king and mail records to their new layouts, and judges from a file's bytes
 * which layout it is in. The file functions walk the whole old records, convert each into the
 * carry buffer and append a copy of that buffer. It is not cleared between records, so what lies
 * behind a short text depends on the order of the records and, through Buffers, of the files.
 * Judge weighs the new values against the old shape first and turns to the file size where these
 * do not settle it.
 */
#include "reference_layouts.h"

#include <cstdio>
#include <cstring>

namespace reference {

void PutText(Bytes& record, std::size_t offset, std::uint8_t lengthByte, const std::string& chars) {
  record.at(offset) = lengthByte;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    record.at(offset + 1 + i) = static_cast<std::uint8_t>(chars[i]);
  }
}

void StoreText(const std::uint8_t* from, std::uint8_t* to, std::size_t capacity) {
  // With capacity 70, a length byte of 200 stores 70, while one of 5 copies 5 characters and
  // leaves bytes 6 to 70 of the target alone.
  const std::size_t length = from[0] < capacity ? from[0] : capacity;
  to[0] = static_cast<std::uint8_t>(length);
  std::memcpy(to + 1, from + 1, length);
}

// To be asked before Player, which copies these bytes over unchecked.
bool PlayerFits(const std::uint8_t* old) {
  if (old[kPlayerByte2] > kPlayerByte2Max) return false;
  for (std::size_t i = 0; i < kPlayerByteList1Count; ++i) {
    if (old[kPlayerByteList1 + i] > kPlayerByteList1Max) return false;
  }
  return old[kPlayerByte13] <= kPlayerByte13Max;
}

void Player(const std::uint8_t* old, std::uint8_t* next) {
  // Marks each text's length byte and its full capacity, so that the plain copy below skips them;
  // otherwise it would put the old record's bytes behind a short text in place of the carried
  // ones.
  std::vector<bool> inText(kPlayerV16, false);
  for (const TextField& text : kPlayerTexts) {
    for (std::size_t k = 0; k <= text.capacity; ++k) inText[text.offset + k] = true;
    StoreText(old + text.offset, next + text.offset, text.capacity);
  }
  for (std::size_t i = 0; i < kPlayerV16; ++i) {
    if (!inText[i]) next[i] = old[i];
  }
  std::memcpy(next + kPlayerV16, kPlayerAppended.data(), kPlayerAppended.size());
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
    StoreText(old + OldKingText(i), next + NewKingText(i), kKingTextsCapacity);
  }
  // Old bytes 203 to 245 land at 220 to 262, 17 further on.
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
  // 7 March 2024 gives 030724: the year counts from 1900, so 124 is cut to 24.
  std::snprintf(text, sizeof text, "%02d%02d%02d", month % 100, day % 100, (year - 1900) % 100);
  return text;
}

Bytes PlayerFile(const Bytes& old, Bytes& carry, bool* fits) {
  Bytes out;
  if (fits != nullptr) *fits = true;
  for (std::size_t at = 0; at + kPlayerV16 <= old.size(); at += kPlayerV16) {
    // The check comes before Player writes, so on a stop the buffer still holds the last record
    // that fitted.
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
  // One stamp for each whole record, as many as the loop of the other overload takes; a partial
  // record at the end needs none.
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

// Any name but MAIL and KING is taken as a player file. USERS and NPCS share run.player, so
// converting them in another order can change the bytes behind short texts.
Bytes FileThrough(const std::string& file, const Bytes& old, Buffers& run) {
  if (file == "MAIL") return MailFile(old, run.mail, "000000");
  if (file == "KING") return KingFile(old, run.king);
  return PlayerFile(old, run.player);
}

namespace {

struct Sizes {
  std::size_t old, now;
};
Sizes SizesOf(const std::string& file) {
  if (file == "MAIL") return {kMailV15, kMailV16};
  if (file == "KING") return {kKingV16, kKingV17};
  return {kPlayerV16, kPlayerV17};
}

// One new record carries the values that a conversion writes.
bool CarriesNewValuesAt(const std::string& file, const std::uint8_t* record) {
  if (file == "MAIL") {
    if (record[kMailStamp] != kMailStampLength || record[70] != 0) return false;
    for (std::size_t k = 1; k <= kMailStampLength; ++k) {
      if (record[kMailStamp + k] < '0' || record[kMailStamp + k] > '9') return false;
    }
    return true;
  }
  if (file == "KING") {
    if (record[45] != 3) return false;
    // The range takes in the block that King skips; it is zero because the buffers of a run start
    // at zero.
    for (std::size_t k = 46; k < NewKingText(0); ++k) {
      if (record[k] != 0) return false;
    }
    return true;
  }
  return std::memcmp(record + kPlayerV16, kPlayerAppended.data(), kPlayerAppended.size()) == 0;
}

bool TextFits(const std::uint8_t* record, TextField text) { return record[text.offset] <= text.capacity; }

// One old record has an old record's shape: its texts within their capacities.
bool OldShapeAt(const std::string& file, const std::uint8_t* record) {
  if (file == "MAIL") {
    if (!TextFits(record, kMailSender) || !TextFits(record, kMailSubject)) return false;
    for (int line = 1; line <= static_cast<int>(kMailLines); ++line) {
      if (!TextFits(record, {OldMailLine(line), kMailLineCapacity})) return false;
    }
    return true;
  }
  if (file == "KING") {
    if (!TextFits(record, kKingText)) return false;
    for (std::size_t i = 0; i < kKingTextCount; ++i) {
      if (!TextFits(record, {OldKingText(i), kKingTextsCapacity})) return false;
    }
    return true;
  }
  for (const TextField& text : kPlayerTexts) {
    if (!TextFits(record, text)) return false;
  }
  return true;
}

}  // namespace

bool CarriesNewValues(const std::string& file, const Bytes& bytes) {
  const std::size_t size = SizesOf(file).now;
  // Without this, a file too short for one new record would pass, as the loop would check nothing.
  if (bytes.size() < size) return false;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    if (!CarriesNewValuesAt(file, bytes.data() + at)) return false;
  }
  return true;
}

bool InNewLayout(const std::string& file, const Bytes& bytes) {
  return bytes.size() % SizesOf(file).now == 0 && CarriesNewValues(file, bytes);
}

// A file shorter than one old record passes with nothing checked, so Judge converts it unless it
// carries the new values.
bool HasOldShape(const std::string& file, const Bytes& bytes) {
  const std::size_t size = SizesOf(file).old;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    if (!OldShapeAt(file, bytes.data() + at)) return false;
  }
  return true;
}

Judgement Judge(const std::string& file, const Bytes& bytes) {
  if (bytes.empty()) return Judgement::kConvert;
  const Sizes sizes = SizesOf(file);
  const bool newFits = bytes.size() % sizes.now == 0, oldFits = bytes.size() % sizes.old == 0;
  const bool newValues = CarriesNewValues(file, bytes), oldShape = HasOldShape(file, bytes);
  if (newValues && !oldShape) return newFits ? Judgement::kLeft : Judgement::kLeftBytesBehind;
  if (oldShape && !newValues) return Judgement::kConvert;
  // With both signs the size decides. If old records took 10 bytes and new ones 15, a file of 45
  // would be left, one of 20 converted, and one of 30, which fits both, undecided.
  if (newValues && oldShape) {
    if (newFits && !oldFits) return Judgement::kLeft;
    if (oldFits && !newFits) return Judgement::kConvert;
    return Judgement::kUndecided;
  }
  if (newFits && !oldFits) return Judgement::kChangedSince;
  if (newFits && oldFits) return Judgement::kUndecided;
  return Judgement::kConvert;
}

bool SameMailIgnoringStamps(Bytes a, Bytes b) {
  // The loop uses positions in a to index b, so the sizes must match first.
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at + kMailV16 <= a.size(); at += kMailV16) {
    // Blanks the length byte and the digits in both files, which are the function's own copies.
    for (std::size_t k = kMailStamp; k <= kMailStamp + kMailStampLength; ++k) a[at + k] = b[at + k] = 0;
  }
  return a == b;
}

bool SameConversion(const std::string& file, const Bytes& a, const Bytes& b) {
  return file == "MAIL" ? SameMailIgnoringStamps(a, b) : a == b;
}

// A name not listed gives king, unlike in FileThrough, where it means a player file.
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
  // The users file goes before npcs: both pass through run.player, and the first npcs record
  // starts from what the last users record left there.
  converted.users = PlayerFile(old.users, run.player);
  converted.npcs = PlayerFile(old.npcs, run.player);
  converted.king = KingFile(old.king, run.king);
  return converted;
}

}  // namespace reference
