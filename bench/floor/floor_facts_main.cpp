// quelmyr-floor-facts OUTPUT: writes the floor's jobs (floor_job.h) as a
// header, from the programs' own tables: the files each program converts
// with their temporary files and record sizes (upgrade_files16.h,
// upgrade_files17.h), and convert16's stale files (stale_files16.h).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "stale_files16.h"
#include "upgrade_files16.h"
#include "upgrade_files17.h"

namespace {

// "DATA\\MAIL.DAT" as a path below the game directory: "DATA/MAIL.DAT".
std::string HostPath(const std::string& dosPath) {
  std::string path = dosPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The directory part of a DOS path, with its backslash: "DATA\\".
std::string DirectoryOf(const char* dosPath) {
  const std::string path = dosPath;
  return path.substr(0, path.rfind('\\') + 1);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The stale files a whole upgrade erases: the online list, in the first of
// its places that has it (beside DATA, else in it, as OnlineListToErase
// looks), and each intro screen that is there, in DATA.
std::vector<std::vector<std::string>> StaleFiles16() {
  const std::string data = DirectoryOf(kUpgrade16.files.front().path);
  std::vector<std::vector<std::string>> files;
  for (const char* onlineList : kUpgrade16.outsideData) files.push_back({onlineList, data + onlineList});
  for (const char* screen : introScreenNames) files.push_back({data + screen});
  return files;
}

void WriteFiles(std::FILE* out, const char* name, const Upgrade& upgrade) {
  std::fprintf(out, "inline constexpr FloorFile %s[] = {\n", name);
  for (const UpgradeFile& file : upgrade.files) {
    std::fprintf(out, "    {%s, %s, %zu, %zu, %llu},\n", Quoted(HostPath(file.path)).c_str(),
                 Quoted(HostPath(file.tmpPath)).c_str(), file.oldSize, file.newSize,
                 static_cast<unsigned long long>(file.mostRecords));
  }
  std::fprintf(out, "};\n");
}

void WriteStaleFiles(std::FILE* out, const char* name, const std::vector<std::vector<std::string>>& files) {
  std::fprintf(out, "inline constexpr StaleFile %s[] = {\n", name);
  for (const std::vector<std::string>& places : files) {
    std::fprintf(out, "    {{%s, %s}},\n", Quoted(HostPath(places[0])).c_str(),
                 places.size() > 1 ? Quoted(HostPath(places[1])).c_str() : "nullptr");
  }
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// The floor's jobs, written by quelmyr-floor-facts from the programs' tables.\n"
               "#pragma once\n\n#include \"floor_job.h\"\n\n");
  WriteFiles(out, "kConvert16Files", kUpgrade16);
  WriteStaleFiles(out, "kConvert16StaleFiles", StaleFiles16());
  WriteFiles(out, "kConvert17Files", kUpgrade17);
  std::fprintf(out,
               "inline constexpr FloorJob kFloorJobs[] = {\n"
               "    {%s, kConvert16Files, kConvert16StaleFiles},\n"
               "    {%s, kConvert17Files, {}},\n"
               "};\n",
               Quoted(kUpgrade16.program).c_str(), Quoted(kUpgrade17.program).c_str());
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
