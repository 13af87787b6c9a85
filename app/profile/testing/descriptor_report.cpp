// A stand-in for the desktop's folder opener in the file reveal's tests: it
// is started with the folder to open as its argument and writes the numbers
// of the descriptors it was started with, in order and separated by spaces,
// into the file "descriptors" in that folder. The file appears whole (it is
// written beside and renamed), so a test that sees it can read it. Test code
// only.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kivo-descriptor-report FOLDER\n", stderr);
    return 2;
  }
  // Every descriptor but the one that reads the list.
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 1;
  const int own = ::dirfd(listing);
  std::set<int> held;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) held.insert(fd);
  }
  ::closedir(listing);
  std::string line;
  for (const int fd : held) {
    if (!line.empty()) line += ' ';
    line += std::to_string(fd);
  }
  const std::string folder = argv[1];
  const std::string partial = folder + "/descriptors.partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 1;
  const bool written = std::fputs(line.c_str(), file) >= 0;
  if (std::fclose(file) != 0 || !written) return 1;
  return std::rename(partial.c_str(), (folder + "/descriptors").c_str()) == 0 ? 0 : 1;
}
