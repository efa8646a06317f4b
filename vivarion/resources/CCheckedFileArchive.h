#ifndef VIVARION_CCHECKEDFILEARCHIVE_H
#define VIVARION_CCHECKEDFILEARCHIVE_H

#include <irrlicht.h>

class CCheckedFiles;

// While it lives, every file the 3D engine opens comes from the checked
// files, as if they were the files on disk: the mesh, font or texture named
// by a script and the material files and textures that it names in turn.
// A file the check did not read opens as bytes no loader accepts, so that
// no loader ever sees bytes that were not checked, whatever changed on disk
// meanwhile. The files must outlive it; the engine's caches are untouched.
class CCheckedFileArchive {
 public:
  CCheckedFileArchive(irr::io::IFileSystem* p_file_system, const CCheckedFiles& files);
  ~CCheckedFileArchive();
  CCheckedFileArchive(const CCheckedFileArchive&) = delete;
  CCheckedFileArchive& operator=(const CCheckedFileArchive&) = delete;

 private:
  irr::io::IFileSystem* m_pFileSystem;
  irr::io::IFileArchive* m_pArchive;
};

#endif
