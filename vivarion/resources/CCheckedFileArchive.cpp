#include "CCheckedFileArchive.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "CCheckedFiles.h"
#include "CCheckedReadFile.h"

namespace {

// The engine's file system asks an archive's list whether a file exists and
// the archive for its contents; this one is both.
class Archive : public irr::io::IFileArchive, public irr::io::IFileList {
 public:
  Archive(irr::io::IFileSystem* p_file_system, const CCheckedFiles& files)
      : m_pFileSystem(p_file_system), m_Files(files) {
    Refresh();
  }

  irr::io::IReadFile* createAndOpenFile(const irr::io::path& name) override {
    const std::string* p_bytes = m_Files.Find(name.c_str());
    if (!p_bytes) {
      // Nothing there: the engine's own attempt finds nothing either.
      struct stat info;
      if (::stat(name.c_str(), &info) != 0) return nullptr;
      // A file the check did not read is not given to the engine: these
      // bytes end every loader at once (an empty file would leave their
      // headers unread and unset).
      static const std::string kUnreadable(64, '\0');
      p_bytes = &kUnreadable;
    }
    // The name a file opened from disk would carry, which the engine's
    // texture cache goes by.
    return new CCheckedReadFile(*p_bytes, m_pFileSystem->getAbsolutePath(name));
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
    Refresh();  // files checked during the load count too
    const std::string str_key = CCheckedFiles::Key(name.c_str());
    for (irr::u32 i = 0; i < m_Paths.size(); ++i)
      if (str_key == m_Paths[i].c_str()) return static_cast<irr::s32>(i);
    return -1;
  }
  const irr::io::path& getPath() const override { return m_Root; }
  irr::u32 addItem(const irr::io::path&, irr::u32, irr::u32, bool, irr::u32) override { return 0; }
  void sort() override {}

 private:
  void Refresh() const {
    m_Paths.clear();
    for (const std::string& path : m_Files.Paths()) m_Paths.push_back(path.c_str());
  }

  irr::io::IFileSystem* m_pFileSystem;
  const CCheckedFiles& m_Files;
  mutable std::vector<irr::io::path> m_Paths;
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
