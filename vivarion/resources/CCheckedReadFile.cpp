/*
 * Serves a copy of some bytes through the engine's file interface, with one position that reads
 * advance and seeks set.
 */
#include "CCheckedReadFile.h"

#include <algorithm>
#include <cstring>

CCheckedReadFile::CCheckedReadFile(const std::string& str_bytes, const irr::io::path& name)
    : m_strBytes(str_bytes), m_Name(name) {}

irr::s32 CCheckedReadFile::read(void* p_buffer, irr::u32 n_size) {
  // A seek may have left the position past the end, where the subtraction below would wrap around.
  if (m_nPos >= m_strBytes.size()) return 0;
  // With 10 bytes and the position at 8, a request for 4 copies 2.
  const size_t n_count = std::min<size_t>(n_size, m_strBytes.size() - m_nPos);
  std::memcpy(p_buffer, m_strBytes.data() + m_nPos, n_count);
  m_nPos += n_count;
  return static_cast<irr::s32>(n_count);
}

bool CCheckedReadFile::seek(long n_position, bool b_relative) {
  const long long n_target = (b_relative ? static_cast<long long>(m_nPos) : 0) + n_position;
  if (n_target < 0) return false;
  m_nPos = static_cast<size_t>(n_target);
  return true;
}

long CCheckedReadFile::getSize() const { return static_cast<long>(m_strBytes.size()); }
long CCheckedReadFile::getPos() const { return static_cast<long>(m_nPos); }
const irr::io::path& CCheckedReadFile::getFileName() const { return m_Name; }
