// The record conversions written out once more from the byte offsets of the
// layouts (record_layouts.h, in tools/gamegen/layouts/), independent of the
// programs' own code, for the unit, program and robustness tests and the
// fuzz targets to compare against. The programs keep one buffer for each
// new layout for the whole run and never clear it: each conversion takes
// the previous content of the new record and gives the next one, so the
// bytes behind a shorter text are those of an earlier record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record_layouts.h"

namespace reference {

using Bytes = std::vector<std::uint8_t>;

// Puts a length byte and the characters behind it at `offset`.
void PutText(Bytes& record, std::size_t offset, std::uint8_t lengthByte, const std::string& chars);

// A text field stored with capacity `capacity`: the length cut to it and that
// many characters; the new field's bytes behind them stay as they were.
void StoreText(const std::uint8_t* from, std::uint8_t* to, std::size_t capacity);

// True when every narrowed byte fits its 0.17 range (bytes from 128 on read
// as negative values and never fit).
bool PlayerFits(const std::uint8_t* old);

// Converts one player record into `next` (kPlayerV17 bytes, holding the
// previous record's bytes). Only meaningful when PlayerFits(old).
void Player(const std::uint8_t* old, std::uint8_t* next);

// Converts one king record into `next` (kKingV17 bytes, the previous record's).
void King(const std::uint8_t* old, std::uint8_t* next);

// Converts one mail record into `next` (kMailV16 bytes, the previous record's),
// with the six characters of the date stamp.
void Mail(const std::uint8_t* old, std::uint8_t* next, const std::string& stamp);

// The stamp of a date: month, day and year as two digits each.
std::string Stamp(int year, int month, int day);

// The record buffers of one run, zero at its start: convert16's mail
// buffer, and convert17's player buffer (carried from the users file to
// the non-player character file) and king buffer.
struct Buffers {
  Bytes mail = Bytes(kMailV16, 0);
  Bytes player = Bytes(kPlayerV17, 0);
  Bytes king = Bytes(kKingV17, 0);
};

// A whole file: the whole records of `old` converted one after the other
// through the one buffer `carry` (updated to what the run leaves in it); a
// trailing partial record is dropped. For the player file, the conversion
// stops before the first record that does not fit, and `fits` tells.
Bytes PlayerFile(const Bytes& old, Bytes& carry, bool* fits = nullptr);
Bytes KingFile(const Bytes& old, Bytes& carry);
Bytes MailFile(const Bytes& old, Bytes& carry, const std::string& stamp);
// With the stamp `stamps[k]` in record k (a run may cross midnight).
Bytes MailFile(const Bytes& old, Bytes& carry, const std::vector<std::string>& stamps);

// The file `file` (MAIL, USERS, NPCS or KING) converted through the buffer
// of `run` that its conversion uses (the mail records stamped 000000).
Bytes FileThrough(const std::string& file, const Bytes& old, Buffers& run);

// True when `bytes`, the file `file` (MAIL, USERS, NPCS or KING), is one
// that an earlier run converted, as the programs recognise it and leave it
// as it is: not empty, a whole number of new records, each carrying the
// values a conversion writes (the player record's appended bytes, the king
// record's new fields, the mail record's date stamp of six digits and the
// zero behind its subject).
bool InNewLayout(const std::string& file, const Bytes& bytes);

// True when `bytes` holds at least one whole record of the new layout and
// every whole one carries the conversion's values; bytes behind the last
// whole record do not count.
bool CarriesNewValues(const std::string& file, const Bytes& bytes);

// True when every whole record of the old layout in `bytes` has an old
// record's shape: each text's length byte within its capacity. The player
// record's narrowed bytes do not count: a value out of range is a fault of
// an old record, found when it is converted, not a sign of another layout.
bool HasOldShape(const std::string& file, const Bytes& bytes);

// What a run does with the file `bytes` that stands under its name, as the
// model judges it from the evidence both ways (N: CarriesNewValues; O:
// HasOldShape) and the sizes (a whole number of new records, of old ones):
//   empty: converted;
//   N and not O: left, as converted; with bytes behind its new records when
//     its size is no whole number of them;
//   O and not N: converted, whatever its size;
//   N and O: left as converted when only the new size fits, converted when
//     only the old one does, undecided otherwise;
//   neither: left as converted and changed since when only the new size
//     fits, undecided when both do, converted otherwise.
enum class Judgement {
  kConvert,
  kLeft,             // already converted
  kLeftBytesBehind,  // converted, with bytes behind its records that make no whole one
  kChangedSince,     // converted, and written by the game since
  kUndecided,        // left; the run ends with the warning
};
Judgement Judge(const std::string& file, const Bytes& bytes);
// True when the run leaves a file so judged as it is.
inline bool LeftAsItIs(Judgement judgement) { return judgement != Judgement::kConvert; }

// Mail files compared without their date stamps (bytes 31 to 37 of every
// record), so that a run across midnight still compares equal.
bool SameMailIgnoringStamps(Bytes a, Bytes b);
// The file `file` (MAIL, USERS, NPCS, KING) compared so: a mail file
// without its date stamps, every other byte for byte.
bool SameConversion(const std::string& file, const Bytes& a, const Bytes& b);

// The files of a game directory that the programs convert, by their names
// (MAIL, USERS, NPCS, KING); empty where a file is missing.
struct GameFiles {
  Bytes mail, users, npcs, king;
  Bytes& Of(const std::string& file);
  const Bytes& Of(const std::string& file) const;
};

// What the programs leave in place of `old` when they convert every file of
// it, each once (convert16 the mail file, convert17 the other three), the
// mail records stamped 000000. A users file that is skipped is an empty one.
GameFiles Converted(const GameFiles& old);

}  // namespace reference
