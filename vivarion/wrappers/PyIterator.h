#ifndef QUARVEL_PYITERATOR_H
#define QUARVEL_PYITERATOR_H

// The generic iterator.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

namespace pyproxy {

// No function of this module returns one; the functions serve iterators
// that other modules sharing the registry make.
class PyIterator {
 public:
  virtual ~PyIterator();
  virtual PyObject* value() const = 0;
  virtual PyIterator* incr(std::size_t n = 1) = 0;
  virtual PyIterator* decr(std::size_t n = 1);
  virtual std::ptrdiff_t distance(const PyIterator& other) const;
  virtual bool equal(const PyIterator& other) const;
  virtual PyIterator* copy() const = 0;

  PyObject* next();
  PyObject* previous();
  PyIterator* advance(std::ptrdiff_t n);
  bool operator==(const PyIterator& x) const { return equal(x); }
  bool operator!=(const PyIterator& x) const { return !equal(x); }
  PyIterator& operator+=(std::ptrdiff_t n) { return *advance(n); }
  PyIterator& operator-=(std::ptrdiff_t n) { return *advance(-n); }
  PyIterator* operator+(std::ptrdiff_t n) const { return copy()->advance(n); }
  PyIterator* operator-(std::ptrdiff_t n) const { return copy()->advance(-n); }
  std::ptrdiff_t operator-(const PyIterator& x) const { return x.distance(*this); }
};

}  // namespace pyproxy

#endif
