/*
 * Turns a recorded write log into disk images that a power cut could have left. ReadDiskLog parses
 * the log into epochs, CrashStates picks which writes of which epoch survived, and WriteImage
 * copies a base image and replays those writes over it. A parsed write holds only a position in
 * the log's bytes, and a state holds only epoch and write numbers, so both are meaningful only
 * with the DiskLog they came from. The functions that touch files return false and put the reason
 * in `why`.
 */
#include "crash_states.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "host/system.h"
#include "write_log_format.h"

namespace power_loss {
namespace {

// Reads errno, so it must be called before anything else can change it.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + host::HostErrorText(errno);
}

// Closes a descriptor at the end of a scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// One pwrite may store fewer bytes than asked, so this goes on from where it stopped. A return of
// 0 counts as failure, or the loop could spin for ever.
bool WriteAllAt(int fd, const std::uint8_t* bytes, std::uint64_t length, std::uint64_t offset) {
  while (length > 0) {
    const ssize_t put = pwrite(fd, bytes, length, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    length -= static_cast<std::uint64_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

bool Apply(int fd, const DiskLog& log, const LoggedWrite& write) {
  if (write.zero) {
    // The punched range reads back as zeros and takes no space; KEEP_SIZE leaves the file's length
    // unchanged.
    return fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(write.offset),
                     static_cast<off_t>(write.length)) == 0;
  }
  return WriteAllAt(fd, log.bytes.data() + write.data, write.length, write.offset);
}

// Every proper subset of `n` writes but the empty one, as bit masks, where
// they are few enough to list.
constexpr std::size_t kListedSubsetsUpTo = 6;

}  // namespace

bool ReadDiskLog(const std::string& path, const std::string& mark, DiskLog& log, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = Failure("cannot open", path);
    return false;
  }
  // The old contents of `log` are dropped here, so a failure further on leaves it partly filled.
  log = DiskLog{};
  log.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  bool marked = false;
  std::size_t at = 0;
  while (at < log.bytes.size()) {
    write_log::RecordHeader header{};
    // Compares with the bytes left rather than adding to `at`, so a huge length in a damaged
    // header cannot wrap around and pass.
    if (log.bytes.size() - at < sizeof header) {
      why = path + " ends inside a record header";
      return false;
    }
    std::memcpy(&header, log.bytes.data() + at, sizeof header);
    at += sizeof header;
    const auto kind = static_cast<write_log::Kind>(header.kind);
    const bool carriesBytes = kind == write_log::Kind::kWrite || kind == write_log::Kind::kMark;
    if (carriesBytes && log.bytes.size() - at < header.length) {
      why = path + " ends inside a record";
      return false;
    }
    switch (kind) {
      case write_log::Kind::kWrite:
      case write_log::Kind::kZero: {
        // `at` is now just past the header, where the bytes of a write start. A zeroed range has a
        // length on the disk but no bytes in the log, so `at` does not move past it below.
        const LoggedWrite write{header.offset, header.length, kind == write_log::Kind::kZero, at};
        if (!marked) {
          log.before.push_back(write);
        } else {
          log.epochs.back().push_back(write);
        }
        break;
      }
      case write_log::Kind::kFlush:
        // Flushes before the mark cut nothing. After it, mark, write, write, flush, write gives
        // epochs of 2 and 1 writes; two flushes in a row give an empty epoch.
        if (marked) log.epochs.emplace_back();
        break;
      case write_log::Kind::kMark:
        // A prefix is enough, and only the first matching mark counts; later ones are skipped.
        if (!marked && std::string(log.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   log.bytes.begin() + static_cast<std::ptrdiff_t>(at + header.length))
                           .starts_with(mark)) {
          marked = true;
          log.epochs.emplace_back();
        }
        break;
      default:
        why = path + " holds a record of unknown kind " + std::to_string(header.kind);
        return false;
    }
    if (carriesBytes) at += header.length;
  }
  if (!marked) {
    why = path + " has no mark \"" + mark + "\"";
    return false;
  }
  return true;
}

std::string CrashState::Describe(const DiskLog& log) const {
  if (epoch == 0 && inFlight.empty()) return "at the start of the run";
  // The mark opens the first epoch and each flush one more, so there is one flush fewer than
  // epochs. Needs a log with at least one epoch, as a successful ReadDiskLog gives.
  const std::size_t flushes = log.epochs.size() - 1;
  std::string text = epoch < flushes
                         ? "at flush " + std::to_string(epoch + 1) + " of " + std::to_string(flushes)
                         : "after the last flush";
  const std::size_t writes = log.epochs[epoch].size();
  if (inFlight.size() == writes) {
    text += ", every write before it on the disk";
  } else {
    // Numbers are shown from 1: writes 0 and 2 of 4 read "2 of the 4 writes in flight on the disk
    // (1 3)".
    text += ", " + std::to_string(inFlight.size()) + " of the " + std::to_string(writes) +
            " writes in flight on the disk (";
    for (std::size_t i = 0; i < inFlight.size(); ++i) {
      text += (i > 0 ? " " : "") + std::to_string(inFlight[i] + 1);
    }
    text += ")";
  }
  return text;
}

std::vector<CrashState> CrashStates(const DiskLog& log, std::size_t budget, std::uint64_t seed) {
  std::vector<CrashState> states;
  states.push_back(CrashState{0, {}});
  for (std::size_t e = 0; e < log.epochs.size(); ++e) {
    const std::size_t n = log.epochs[e].size();
    // With no writes, the disk is the same as at the flush before.
    if (n == 0) continue;
    CrashState whole{e, {}};
    for (std::size_t i = 0; i < n; ++i) whole.inFlight.push_back(i);
    states.push_back(whole);
  }

  // The subsets each epoch has given, and how many it has at most.
  struct Sampled {
    std::size_t epoch;
    std::set<std::vector<std::size_t>> given;
    std::uint64_t available;  // proper non-empty subsets, capped
  };
  std::vector<Sampled> open;
  for (std::size_t e = 0; e < log.epochs.size(); ++e) {
    const std::size_t n = log.epochs[e].size();
    if (n < 2) continue;
    // Leaves out the empty and the whole set, both covered by the states above: 3 writes give 8 -
    // 2 = 6. The cap keeps the shift within 64 bits.
    open.push_back(Sampled{e, {}, n < 63 ? (std::uint64_t{1} << n) - 2 : ~std::uint64_t{0}});
  }
  // The same log, budget and seed give the same states.
  std::mt19937_64 random(seed);
  while (states.size() < budget && !open.empty()) {
    // One subset per epoch in each round, so a small budget is spread over the run. Each pass adds
    // a state or drops an epoch, so the loops end.
    for (auto it = open.begin(); it != open.end() && states.size() < budget;) {
      const std::size_t n = log.epochs[it->epoch].size();
      std::vector<std::size_t> chosen;
      if (n <= kListedSubsetsUpTo) {
        // The next subset in the order of their masks.
        const std::uint64_t mask = it->given.size() + 1;
        for (std::size_t i = 0; i < n; ++i) {
          if (((mask >> i) & 1u) != 0) chosen.push_back(i);
        }
      } else {
        // A random one not given yet; give up on the epoch after many repeats.
        for (int attempt = 0; attempt < 64; ++attempt) {
          std::vector<std::size_t> candidate;
          for (std::size_t i = 0; i < n; ++i) {
            if ((random() & 1u) != 0) candidate.push_back(i);
          }
          if (!candidate.empty() && candidate.size() < n && !it->given.contains(candidate)) {
            chosen = std::move(candidate);
            break;
          }
        }
      }
      if (chosen.empty()) {
        it = open.erase(it);
        continue;
      }
      it->given.insert(chosen);
      states.push_back(CrashState{it->epoch, chosen});
      if (it->given.size() >= it->available) {
        it = open.erase(it);
      } else {
        ++it;
      }
    }
  }
  return states;
}

bool CopySparse(const std::string& from, const std::string& to, std::string& why) {
  const Descriptor in{open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) {
    why = Failure("cannot open", from);
    return false;
  }
  const Descriptor out{open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  struct stat info {};
  // Setting the full length first keeps a hole at the end of the file, which no write would reach.
  if (out.fd < 0 || fstat(in.fd, &info) != 0 || ftruncate(out.fd, info.st_size) != 0) {
    why = Failure("cannot make", to);
    return false;
  }
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  std::vector<std::uint8_t> chunk(kChunk);
  off_t data = 0;
  while (true) {
    data = lseek(in.fd, data, SEEK_DATA);
    if (data < 0) {
      // ENXIO means no data from here to the end: the normal way out, also for an empty file.
      if (errno == ENXIO) return true;
      why = Failure("cannot read", from);
      return false;
    }
    // The end of the file counts as a hole, so data running up to it is bounded too.
    const off_t hole = lseek(in.fd, data, SEEK_HOLE);
    for (off_t at = data; at < hole;) {
      const ssize_t got = pread(in.fd, chunk.data(), std::min<off_t>(kChunk, hole - at), at);
      // A read of 0 means the file ended before the expected hole; `at` would never advance.
      if (got <= 0) {
        why = Failure("cannot read", from);
        return false;
      }
      const bool zeros =
          std::all_of(chunk.begin(), chunk.begin() + got, [](std::uint8_t b) { return b == 0; });
      // Skipped zeros still read as zeros, since `to` was emptied when opened.
      if (!zeros && !WriteAllAt(out.fd, chunk.data(), static_cast<std::uint64_t>(got),
                                static_cast<std::uint64_t>(at))) {
        why = Failure("cannot write", to);
        return false;
      }
      at += got;
    }
    data = hole;
  }
}

bool WriteImage(const std::string& from, const DiskLog& log, const CrashState* state, const std::string& to,
                std::string& why) {
  if (!CopySparse(from, to, why)) return false;
  const Descriptor out{open(to.c_str(), O_WRONLY | O_CLOEXEC)};
  if (out.fd < 0) {
    why = Failure("cannot open", to);
    return false;
  }
  bool ok = true;
  if (state == nullptr) {
    // Replayed in log order, as a later write may overlap an earlier one. After a failure `ok`
    // stops further writes, so errno still tells of the one that failed.
    for (const LoggedWrite& write : log.before) ok = ok && Apply(out.fd, log, write);
  } else {
    for (std::size_t e = 0; e < state->epoch; ++e) {
      for (const LoggedWrite& write : log.epochs[e]) ok = ok && Apply(out.fd, log, write);
    }
    // An index is a place in the epoch's list, and ascending order keeps the log's order among the
    // survivors.
    for (const std::size_t i : state->inFlight) ok = ok && Apply(out.fd, log, log.epochs[state->epoch][i]);
  }
  if (!ok) why = Failure("cannot write", to);
  return ok;
}

}  // namespace power_loss
