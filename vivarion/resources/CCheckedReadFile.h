#ifndef VIVARION_CCHECKEDREADFILE_H
#define VIVARION_CCHECKEDREADFILE_H

#include <irrlicht.h>

#include <string>

// Bytes in memory as the 3D engine's loaders see a file on disk: a seek
// before the start fails and leaves the position, one past the end succeeds
// and reads nothing. (The engine's own memory file takes any position, and
// a loader that seeks back from the end of a small file reads before it.)
class CCheckedReadFile : public irr::io::IReadFile {
 public:
  // Keeps a copy of its own: the engine may keep a file longer than the
  // bytes it came from live.
  CCheckedReadFile(const std::string& str_bytes, const irr::io::path& name);
  irr::s32 read(void* p_buffer, irr::u32 n_size) override;
  bool seek(long n_position, bool b_relative) override;
  long getSize() const override;
  long getPos() const override;
  const irr::io::path& getFileName() const override;

 private:
  const std::string m_strBytes;
  const irr::io::path m_Name;
  size_t m_nPos = 0;
};

#endif
