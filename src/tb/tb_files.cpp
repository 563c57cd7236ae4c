#include "tb/tb_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "tb/tb_check.h"
#include "tb/tb_proof.h"

namespace {

// What is known of one file: refused with a reason, or accepted.
struct verdict_t {
  std::string path;
  long long size;
  long long mtime_ns;
  std::string reason;  // empty when accepted
};
std::vector<verdict_t> Verdicts;

// A table file of one part of the path.
struct candidate_t {
  std::string path;  // absolute
  std::string name;
  tb_material_t material;
  int part;
  long long size;
  long long mtime_ns;
  std::string reason;  // why it is refused, empty while it may be used
  bool known;          // the verdict came from an earlier check
  bool shadowed;       // an earlier part holds an accepted table of this name
};

char Folder[TbFolderSize] = "";  // the private folder of links, made at the first check

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void folder_empty() {
  DIR* dir = opendir(Folder);
  if (dir == nullptr) return;
  std::vector<std::string> names;
  for (struct dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) unlink((std::string(Folder) + "/" + name).c_str());
}

void folder_remove() {
  if (Folder[0] == '\0') return;
  folder_empty();
  rmdir(Folder);
}

// Makes the private folder once per process; it goes at exit.
bool folder_make() {
  if (Folder[0] != '\0') return true;
  const char* tmp = getenv("TMPDIR");
  if (tmp == nullptr || tmp[0] == '\0') tmp = "/tmp";
  char name[TbFolderSize];
  snprintf(name, sizeof name, "%s/quillfin-tb-XXXXXX", tmp);
  if (mkdtemp(name) == nullptr) return false;
  snprintf(Folder, sizeof Folder, "%s", name);
  atexit(folder_remove);
  return true;
}

std::string link_path(const candidate_t& c) { return std::string(Folder) + "/" + c.name; }

const verdict_t* verdict_find(const candidate_t& c) {
  for (const verdict_t& v : Verdicts) {
    if (v.path == c.path && v.size == c.size && v.mtime_ns == c.mtime_ns) return &v;
  }
  return nullptr;
}

void verdict_keep(const candidate_t& c) {
  for (verdict_t& v : Verdicts) {
    if (v.path == c.path) {
      v.size = c.size;
      v.mtime_ns = c.mtime_ns;
      v.reason = c.reason;
      return;
    }
  }
  Verdicts.push_back({c.path, c.size, c.mtime_ns, c.reason});
}

// The header checks, on the file mapped read-only.
std::string header_check(const candidate_t& c) {
  int fd = open(c.path.c_str(), O_RDONLY);
  if (fd < 0) return std::string("cannot be read: ") + strerror(errno);
  if (c.size == 0) {
    close(fd);
    return "empty file";
  }
  void* data = mmap(nullptr, size_t(c.size), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (data == MAP_FAILED) return std::string("cannot be read: ") + strerror(errno);
  const char* why = tb_check_bytes(static_cast<const uint8_t*>(data), size_t(c.size), &c.material);
  munmap(data, size_t(c.size));
  return why != nullptr ? why : "";
}

// Tables that another table's probes may reach come first: fewer men, then fewer pawns
// (a promotion leaves as many men), and a win/draw/loss table before its distance table.
bool probe_order(const candidate_t* a, const candidate_t* b) {
  if (a->material.men != b->material.men) return a->material.men < b->material.men;
  int pa = a->material.pawns[0] + a->material.pawns[1];
  int pb = b->material.pawns[0] + b->material.pawns[1];
  if (pa != pb) return pa < pb;
  std::string sa = a->name.substr(0, a->name.size() - 5);
  std::string sb = b->name.substr(0, b->name.size() - 5);
  if (sa != sb) return sa < sb;
  return !a->material.dtz && b->material.dtz;
}

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// Reads one part: its table files become candidates; returns the message for a part
// that holds none (empty when it holds some).
std::string part_read(const char* part, int index, std::vector<candidate_t>* candidates) {
  struct stat st;
  if (stat(part, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "Syzygy folder " + quoted(part) + " is missing";
    return "Syzygy folder " + quoted(part) + " cannot be read: " + strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "Syzygy path " + quoted(part) + " is not a folder";
  char absolute[PATH_MAX];
  DIR* dir = realpath(part, absolute) != nullptr ? opendir(absolute) : nullptr;
  if (dir == nullptr) return "Syzygy folder " + quoted(part) + " cannot be read: " + strerror(errno);
  std::vector<std::string> names;
  for (struct dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    size_t n = strlen(e->d_name);
    if (n > 5 && (strcmp(e->d_name + n - 5, ".rtbw") == 0 || strcmp(e->d_name + n - 5, ".rtbz") == 0))
      names.push_back(e->d_name);
  }
  closedir(dir);
  if (names.empty()) return "Syzygy folder " + quoted(part) + " holds no table files";
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    candidate_t c;
    c.path = std::string(absolute) + "/" + name;
    c.name = name;
    c.part = index;
    c.size = 0;
    c.mtime_ns = 0;
    c.known = false;
    c.shadowed = false;
    struct stat fs;
    if (!tb_name_read(name.c_str(), &c.material)) {
      c.reason = "not the name of a table";
    } else if (stat(c.path.c_str(), &fs) != 0) {
      c.reason = std::string("cannot be read: ") + strerror(errno);
    } else if (!S_ISREG(fs.st_mode)) {
      c.reason = "not a file";
    } else {
      c.size = (long long)fs.st_size;
      c.mtime_ns = (long long)fs.st_mtim.tv_sec * 1000000000LL + fs.st_mtim.tv_nsec;
    }
    candidates->push_back(c);
  }
  return "";
}

}  // namespace

int tb_path_split(const char* path, char parts[][TbFolderSize], int max) {
  int count = 0;
  const char* p = path;
  while (*p != '\0' && count < max) {
    const char* end = strchr(p, ':');
    if (end == nullptr) end = p + strlen(p);
    const char* first = p;
    const char* last = end;
    while (first < last && is_blank(*first)) first++;
    while (last > first && is_blank(last[-1])) last--;
    if (last > first && size_t(last - first) < TbFolderSize) {
      memcpy(parts[count], first, size_t(last - first));
      parts[count][last - first] = '\0';
      count++;
    }
    p = *end == ':' ? end + 1 : end;
  }
  return count;
}

int tb_files_gather(const char* path, char* folder) {
  static char parts[TbPartsMax][TbFolderSize];
  int part_count = tb_path_split(path, parts, TbPartsMax);
  folder[0] = '\0';
  if (part_count == 0) {
    send("info string Syzygy path \"%s\" names no folder", path);
    return 0;
  }
  if (!folder_make()) {
    send("info string Syzygy tables off: no private folder for them (%s)", strerror(errno));
    return 0;
  }
  folder_empty();
  snprintf(folder, TbFolderSize, "%s", Folder);

  std::vector<candidate_t> candidates;
  std::vector<std::string> part_notes(part_count);
  for (int i = 0; i < part_count; i++) part_notes[i] = part_read(parts[i], i, &candidates);

  // A name found in several parts is the first part's, as the library would take it; a
  // later copy is looked at only when the earlier ones are refused.
  std::vector<candidate_t*> order;
  for (candidate_t& c : candidates) {
    if (c.reason.empty()) {
      const verdict_t* v = verdict_find(c);
      if (v != nullptr) {
        c.reason = v->reason;
        c.known = true;
      }
    }
    order.push_back(&c);
  }
  std::stable_sort(order.begin(), order.end(), probe_order);

  // Header checks first, and every file that passes is linked; then the new ones are
  // proved in one child after another, each refusal taking its link away.
  std::vector<std::string> linked;
  std::vector<candidate_t*> unproved;
  for (candidate_t* c : order) {
    if (!c->reason.empty()) continue;
    if (std::find(linked.begin(), linked.end(), c->name) != linked.end()) {
      c->shadowed = true;
      continue;
    }
    if (!c->known) c->reason = header_check(*c);
    if (c->reason.empty() && symlink(c->path.c_str(), link_path(*c).c_str()) != 0) {
      c->reason = std::string("cannot be linked: ") + strerror(errno);
      continue;  // no verdict on the file itself
    }
    if (c->reason.empty()) {
      linked.push_back(c->name);
      if (!c->known) unproved.push_back(c);
    } else if (!c->known) {
      verdict_keep(*c);
    }
  }
  std::vector<tb_material_t> materials;
  for (const candidate_t* c : unproved) materials.push_back(c->material);
  auto refuse = [](int index, const char* reason, void* context) {
    candidate_t* c = (*static_cast<std::vector<candidate_t*>*>(context))[index];
    c->reason = reason;
    unlink(link_path(*c).c_str());
  };
  tb_proof_batch(Folder, materials.data(), int(materials.size()), TbProofTimeMs, refuse, &unproved);
  for (candidate_t* c : unproved) {
    verdict_keep(*c);
    if (!c->reason.empty()) linked.erase(std::find(linked.begin(), linked.end(), c->name));
  }

  int largest = 0;
  for (int i = 0; i < part_count; i++) {
    if (!part_notes[i].empty()) {
      send("info string %s", part_notes[i].c_str());
      continue;
    }
    int men = 0;
    for (const candidate_t& c : candidates) {
      if (c.part == i && c.reason.empty() && c.material.men > men) men = c.material.men;
    }
    if (men > 0) {
      send("info string Syzygy tables of up to %d men found in \"%s\"", men, parts[i]);
    } else {
      send("info string no usable Syzygy tables in \"%s\"", parts[i]);
    }
    for (const candidate_t& c : candidates) {
      if (c.part == i && !c.reason.empty()) {
        send("info string Syzygy file \"%s\" refused: %s", c.path.c_str(), c.reason.c_str());
      }
    }
    if (men > largest) largest = men;
  }
  return linked.empty() ? 0 : largest;
}

void tb_files_forget() { Verdicts.clear(); }
