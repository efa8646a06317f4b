#ifndef QUARVEL_PYDIRECTOROF_H
#define QUARVEL_PYDIRECTOROF_H

// The bridge part of an object, found by its dynamic type.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "PyDirector.h"

namespace pyproxy {

// Where the PyDirector part lies in a complete object of each dynamic type,
// found once by a cross cast: calls find it by the type's address, in a
// table of open addressing (a process has a few dozen dynamic types).
constexpr std::ptrdiff_t kNoDirector = PTRDIFF_MIN;
struct DirectorOffset {
  const std::type_info* type;
  std::ptrdiff_t offset;
};
constexpr std::size_t kDirectorOffsets = 512;
extern DirectorOffset g_director_offsets[kDirectorOffsets];

inline std::size_t DirectorOffsetSlot(const std::type_info& type) {
  const auto k = reinterpret_cast<std::uintptr_t>(&type);
  return ((k >> 4) ^ (k >> 13)) % kDirectorOffsets;
}

inline bool FindDirectorOffset(const std::type_info& type, std::ptrdiff_t* offset) {
  for (std::size_t i = DirectorOffsetSlot(type), n = 0; n < kDirectorOffsets; i = (i + 1) % kDirectorOffsets, ++n) {
    const DirectorOffset& e = g_director_offsets[i];
    if (e.type == &type) {
      *offset = e.offset;
      return true;
    }
    if (!e.type) return false;
  }
  return false;
}
void NoteDirectorOffset(const std::type_info& type, std::ptrdiff_t offset);

// The bridge part of the object, or null for a plain one.
template <class T>
PyDirector* DirectorOf(T* p) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_base_of_v<PyDirector, U>) {
    return const_cast<U*>(p);
  } else if constexpr (std::is_polymorphic_v<U>) {
    if (!p) return nullptr;
    U* q = const_cast<U*>(p);
    char* whole = static_cast<char*>(dynamic_cast<void*>(q));
    const std::type_info& type = typeid(*q);
    std::ptrdiff_t offset;
    if (!FindDirectorOffset(type, &offset)) {
      PyDirector* d = dynamic_cast<PyDirector*>(q);
      offset = d ? reinterpret_cast<char*>(d) - whole : kNoDirector;
      NoteDirectorOffset(type, offset);
    }
    return offset == kNoDirector ? nullptr : reinterpret_cast<PyDirector*>(whole + offset);
  } else {
    return nullptr;
  }
}

}  // namespace pyproxy

#endif
