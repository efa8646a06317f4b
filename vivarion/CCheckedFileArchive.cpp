#include "CCheckedFileArchive.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CCheckedFiles.h"

namespace {

// A checked file as the engine's loaders see a file on disk: a seek before
// the start fails and leaves the position, one past the end succeeds and
// reads nothing. (The engine's own memory file takes any position, and a
// loader that seeks back from the end of a small file reads before it.)
class ReadFile : public irr::io::IReadFile {
 public:
  ReadFile(const std::string& str_bytes, const irr::io::path& name) : m_strBytes(str_bytes), m_Name(name) {}
  irr::s32 read(void* p_buffer, irr::u32 n_size) override {
    if (m_nPos >= m_strBytes.size()) return 0;
    const size_t n_count = std::min<size_t>(n_size, m_strBytes.size() - m_nPos);
    std::memcpy(p_buffer, m_strBytes.data() + m_nPos, n_count);
    m_nPos += n_count;
    return static_cast<irr::s32>(n_count);
  }
  bool seek(long n_position, bool b_relative) override {
    const long long n_target = (b_relative ? static_cast<long long>(m_nPos) : 0) + n_position;
    if (n_target < 0) return false;
    m_nPos = static_cast<size_t>(n_target);
    return true;
  }
  long getSize() const override { return static_cast<long>(m_strBytes.size()); }
  long getPos() const override { return static_cast<long>(m_nPos); }
  const irr::io::path& getFileName() const override { return m_Name; }

 private:
  const std::string m_strBytes;  // its own copy: the engine may keep a file
  const irr::io::path m_Name;
  size_t m_nPos = 0;
};

// The engine's file system asks an archive's list whether a file exists and
// the archive for its contents; this one is both.
class Archive : public irr::io::IFileArchive, public irr::io::IFileList {
 public:
  Archive(irr::io::IFileSystem* p_file_system, const CCheckedFiles& files)
      : m_pFileSystem(p_file_system), m_Files(files) {
    for (const std::string& path : files.Paths()) m_Paths.push_back(path.c_str());
  }

  irr::io::IReadFile* createAndOpenFile(const irr::io::path& name) override {
    const std::string* p_bytes = m_Files.Find(name.c_str());
    // The name a file opened from disk would carry, which the engine's
    // texture cache goes by.
    return new ReadFile(p_bytes ? *p_bytes : std::string(), m_pFileSystem->getAbsolutePath(name));
  }
  irr::io::IReadFile* createAndOpenFile(irr::u32 n_index) override {
    if (n_index >= m_Paths.size()) return nullptr;
    return createAndOpenFile(m_Paths[n_index]);
  }
  const irr::io::IFileList* getFileList() const override { return this; }

  irr::u32 getFileCount() const override { return m_Paths.size(); }
  const irr::io::path& getFileName(irr::u32 n_index) const override { return m_Paths[n_index]; }
  const irr::io::path& getFullFileName(irr::u32 n_index) const override { return m_Paths[n_index]; }
  irr::u32 getFileSize(irr::u32 n_index) const override {
    const std::string* p_bytes = m_Files.Find(m_Paths[n_index].c_str());
    return p_bytes ? static_cast<irr::u32>(p_bytes->size()) : 0;
  }
  irr::u32 getFileOffset(irr::u32) const override { return 0; }
  irr::u32 getID(irr::u32 n_index) const override { return n_index; }
  bool isDirectory(irr::u32) const override { return false; }
  irr::s32 findFile(const irr::io::path& name, bool b_folder) const override {
    if (b_folder) return -1;
    const std::string str_key = CCheckedFiles::Key(name.c_str());
    for (irr::u32 i = 0; i < m_Paths.size(); ++i)
      if (str_key == m_Paths[i].c_str()) return static_cast<irr::s32>(i);
    return -1;
  }
  const irr::io::path& getPath() const override { return m_Root; }
  irr::u32 addItem(const irr::io::path&, irr::u32, irr::u32, bool, irr::u32) override { return 0; }
  void sort() override {}

 private:
  irr::io::IFileSystem* m_pFileSystem;
  const CCheckedFiles& m_Files;
  std::vector<irr::io::path> m_Paths;
  irr::io::path m_Root;
};

}  // namespace

CCheckedFileArchive::CCheckedFileArchive(irr::io::IFileSystem* p_file_system,
                                         const CCheckedFiles& files)
    : m_pFileSystem(p_file_system), m_pArchive(new Archive(p_file_system, files)) {
  m_pFileSystem->addFileArchive(m_pArchive);
}

CCheckedFileArchive::~CCheckedFileArchive() {
  // Removing it drops the file system's hold, the only one.
  m_pFileSystem->removeFileArchive(m_pArchive);
}
