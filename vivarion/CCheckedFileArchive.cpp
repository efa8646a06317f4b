#include "CCheckedFileArchive.h"

#include <cstring>
#include <string>
#include <vector>

#include "CCheckedFiles.h"

namespace {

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
    return Open(p_bytes ? *p_bytes : std::string(), m_pFileSystem->getAbsolutePath(name));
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
  irr::io::IReadFile* Open(const std::string& str_bytes, const irr::io::path& name) {
    // A copy of its own: the engine may keep a file beyond this archive.
    char* p_copy = new char[str_bytes.size() + 1];
    std::memcpy(p_copy, str_bytes.data(), str_bytes.size());
    return m_pFileSystem->createMemoryReadFile(p_copy, static_cast<irr::s32>(str_bytes.size()), name, true);
  }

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
