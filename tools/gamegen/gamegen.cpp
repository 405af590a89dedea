#include "gamegen.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "record_layouts.h"

namespace gamegen {
namespace {

constexpr std::string_view kNames[] = {
    "Aldric the Bold", "Morwen",       "Sir Kestrel",  "Old Tamsin",   "Brannoc",
    "Ysolde Greyleaf", "Hob",          "Quillon Vane", "The Ferryman", "Ilse of Marr",
    "Dunstan Ashford", "Corvin Black", "Ela",          "Wendeline",    "Garrick Stonehand",
};
constexpr std::string_view kSubjects[] = {
    "Re: the dragon",   "Meet me at the inn",
    "Your debt",        "Guild dues are late",
    "Found your sword", "Thanks!",
    "A warning",        "Trade offer: 40 gems",
    "The king's tax",   "Where were you last night",
    "Party tonight",    "",
};
constexpr std::string_view kWords[] = {
    "the",   "gold", "dragon", "north",  "tower", "sword",    "inn",    "king", "quest",  "I",
    "you",   "will", "not",    "bring",  "meet",  "tomorrow", "forest", "gate", "beware", "and",
    "thief", "ale",  "guild",  "shield", "spell", "of",       "at",     "dawn", "stolen", "coins",
};

void PutText(Bytes& record, std::size_t offset, std::size_t capacity, std::string_view text, Random& random) {
  const std::size_t length = std::min(text.size(), capacity);
  record[offset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) record[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
  // Filler behind the length: what an earlier text in the game's buffer left.
  for (std::size_t i = length; i < capacity; ++i) {
    record[offset + 1 + i] = static_cast<std::uint8_t>(random.Below(3) == 0 ? 0 : 'a' + random.Below(26));
  }
}

std::string Sentence(Random& random, std::size_t maxLength) {
  std::string line;
  for (;;) {
    const std::string_view word = kWords[random.Below(std::size(kWords))];
    const std::size_t extra = word.size() + (line.empty() ? 0 : 1);
    if (line.size() + extra > maxLength) break;
    if (!line.empty()) line.push_back(' ');
    line.append(word);
    if (random.Below(9) == 0) break;
  }
  return line;
}

}  // namespace

std::uint64_t Random::Next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 2685821657736338717ull;
}

Bytes MailFileV15(int count, std::uint64_t seed) {
  Random random(seed);
  Bytes file;
  file.reserve(static_cast<std::size_t>(count) * reference::kMailV15);
  for (int n = 0; n < count; ++n) {
    Bytes record(reference::kMailV15, 0);
    const reference::TextField sender = reference::kMailSender, subject = reference::kMailSubject;
    PutText(record, sender.offset, sender.capacity, kNames[random.Below(std::size(kNames))], random);
    // The bytes between the sender and the subject.
    const std::size_t senderEnd = sender.offset + 1 + sender.capacity;
    for (std::size_t i = senderEnd; i < subject.offset; ++i) {
      record[i] = static_cast<std::uint8_t>(random.Next());
    }
    PutText(record, subject.offset, subject.capacity, kSubjects[random.Below(std::size(kSubjects))], random);
    constexpr int kLines = static_cast<int>(reference::kMailLines);
    constexpr std::size_t kLineCapacity = reference::kMailLineCapacity;
    const int usedLines = 1 + random.Below(kLines);
    for (int line = 1; line <= kLines; ++line) {
      std::string text;
      if (line <= usedLines) {
        text = random.Below(6) == 0 ? std::string(kLineCapacity, static_cast<char>('A' + random.Below(26)))
                                    : Sentence(random, kLineCapacity);
      }
      PutText(record, reference::OldMailLine(line), kLineCapacity, text, random);
    }
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

Bytes PlayerFileV16(int count, std::uint64_t seed) {
  Random random(seed);

  Bytes file;
  file.reserve(static_cast<std::size_t>(count) * reference::kPlayerV16);
  for (int n = 0; n < count; ++n) {
    Bytes record(reference::kPlayerV16);
    for (auto& byte : record) {
      // Counters and flags: mostly small numbers, now and then anything.
      byte = static_cast<std::uint8_t>(random.Below(4) == 0 ? random.Next() : random.Below(8));
    }
    // The texts in the order of the layout model's table.
    for (const reference::TextField& text : reference::kPlayerTexts) {
      std::string value;
      if (text.offset == 0) {
        value = kNames[random.Below(std::size(kNames))];
      } else if (random.Below(3) != 0) {
        value = Sentence(random, text.capacity);
      }
      PutText(record, text.offset, text.capacity, value, random);
    }
    // The narrowed bytes within their 0.17 ranges.
    record[reference::kPlayerByte2] = static_cast<std::uint8_t>(random.Below(reference::kPlayerByte2Max + 1));
    for (std::size_t i = 0; i < reference::kPlayerByteList1Count; ++i) {
      record[reference::kPlayerByteList1 + i] =
          static_cast<std::uint8_t>(random.Below(reference::kPlayerByteList1Max + 1));
    }
    record[reference::kPlayerByte13] =
        static_cast<std::uint8_t>(random.Below(reference::kPlayerByte13Max + 1));
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

Bytes KingFileV16(int count, std::uint64_t seed) {
  Random random(seed);
  Bytes file;
  file.reserve(static_cast<std::size_t>(count) * reference::kKingV16);
  for (int n = 0; n < count; ++n) {
    Bytes record(reference::kKingV16);
    for (auto& byte : record) byte = static_cast<std::uint8_t>(random.Next());
    const reference::TextField name = reference::kKingText;
    PutText(record, name.offset, name.capacity, kNames[random.Below(std::size(kNames))], random);
    constexpr std::size_t kCapacity = reference::kKingTextsCapacity;
    for (std::size_t i = 0; i < reference::kKingTextCount; ++i) {
      PutText(record, reference::OldKingText(i), kCapacity,
              random.Below(4) == 0 ? "" : Sentence(random, kCapacity), random);
    }
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

void WritePlayerFilesV16(const std::string& directory, int users, int npcs, int kings, std::uint64_t seed) {
  WriteBytes(directory + "/DATA/USERS.DAT", PlayerFileV16(users, seed));
  WriteBytes(directory + "/DATA/NPCS.DAT", PlayerFileV16(npcs, seed + 1));
  WriteBytes(directory + "/DATA/KING.DAT", KingFileV16(kings, seed + 2));
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteGameV15(const std::string& directory, int mailRecords, std::uint64_t seed) {
  WriteBytes(directory + "/DATA/MAIL.DAT", MailFileV15(mailRecords, seed));
  WriteBytes(directory + "/ONLINERS.DAT", Bytes(64, 0));
  for (int screen = 1; screen <= 4; ++screen) {
    for (const char* kind : {"ans", "asc"}) {
      const std::string text = "Welcome to Quelmyr! (intro " + std::to_string(screen) + ")\r\n";
      WriteBytes(directory + "/DATA/QMINTRO" + std::to_string(screen) + "." +
                     (std::string(kind) == "ans" ? "ANS" : "ASC"),
                 Bytes(text.begin(), text.end()));
    }
  }
}

}  // namespace gamegen
