/*
 * Reads regular files whole into a map keyed by the normalised text of their path and answers
 * later lookups from that map. Read, Find and the accepted-image marks go through Key, so
 * different spellings of one path share an entry. Only a successful read is stored, so a path that
 * failed is tried afresh next time.
 */
#include "CCheckedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

const char* const CCheckedFiles::kNoSuchFile = "there is no such file";

std::string* CCheckedFiles::Read(const std::string& str_path, std::string& str_why) {
  const std::string str_key = Key(str_path);
  auto it = m_Files.find(str_key);
  if (it != m_Files.end()) return &it->second;
  // One open file answers every question, so what is measured is what is
  // read; without blocking, a pipe cannot hold the check up.
  const int n_fd = str_path.empty() ? -1 : ::open(str_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (n_fd < 0) {
    // The empty path is tested first: no open ran for it, so errno would mean nothing here.
    str_why = str_path.empty() || errno == ENOENT || errno == ENOTDIR ? kNoSuchFile : "it cannot be read";
    return nullptr;
  }
  struct stat info;
  std::string str_bytes;
  if (::fstat(n_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    str_why = "it is not a regular file";
  } else if (static_cast<unsigned long long>(info.st_size) > kMaxFileBytes) {
    str_why = "it is larger than 1 GiB";
  } else {
    char buffer[1 << 16];
    ssize_t n_read = 0;
    while ((n_read = ::read(n_fd, buffer, sizeof buffer)) > 0) {
      str_bytes.append(buffer, static_cast<size_t>(n_read));
      // Stopping at the first buffer past the limit keeps the excess held to 64 KiB at most.
      if (str_bytes.size() > kMaxFileBytes) break;  // it grew while read
    }
    if (n_read < 0)
      str_why = "it cannot be read";
    else if (str_bytes.size() > kMaxFileBytes)
      str_why = "it is larger than 1 GiB";
  }
  ::close(n_fd);
  // The caller must pass str_why empty, since text already in it would count as a failure here.
  if (!str_why.empty()) return nullptr;
  // A map's entries keep their address when others are added, so pointers given out earlier stay
  // good.
  return &m_Files.emplace(str_key, std::move(str_bytes)).first->second;
}

const std::string* CCheckedFiles::Find(const std::string& str_path) const {
  auto it = m_Files.find(Key(str_path));
  return it == m_Files.end() ? nullptr : &it->second;
}

std::vector<std::string> CCheckedFiles::Paths() const {
  std::vector<std::string> paths;
  for (const auto& entry : m_Files) paths.push_back(entry.first);
  return paths;
}

std::string CCheckedFiles::Key(const std::string& str_path) {
  std::string str_full = str_path;
  if (str_full.empty() || str_full[0] != '/') {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size()) && errno == ERANGE) cwd.resize(cwd.size() * 2);
    str_full = std::string(cwd.data()) + "/" + str_full;
  }
  // Each part between slashes is pushed, while ".." takes the previous one off: "/a/x/../b" leaves
  // a and b, so "/a/b". At the root ".." has nothing to take off and is ignored.
  std::vector<std::string> parts;
  size_t p = 0;
  while (p <= str_full.size()) {
    size_t n_end = str_full.find('/', p);
    if (n_end == std::string::npos) n_end = str_full.size();
    const std::string part = str_full.substr(p, n_end - p);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    p = n_end + 1;
  }
  std::string str_key;
  for (const std::string& part : parts) str_key += "/" + part;
  return str_key.empty() ? "/" : str_key;
}

void CCheckedFiles::CloseLastLine(std::string& str_text) {
  if (!str_text.empty() && str_text.back() != '\n') str_text += '\n';
}

bool CCheckedFiles::IsAcceptedImage(const std::string& str_path) const {
  return m_AcceptedImages.count(Key(str_path)) != 0;
}

void CCheckedFiles::MarkAcceptedImage(const std::string& str_path) { m_AcceptedImages.insert(Key(str_path)); }
