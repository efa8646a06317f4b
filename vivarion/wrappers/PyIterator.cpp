/*
 * Supplies the shared stepping of Python iterators on top of value, incr and decr; stepping back,
 * measuring distance and comparing are refused here by throwing.
 */
#include "PyRuntime.h"

#include <stdexcept>

namespace pyproxy {

PyIterator::~PyIterator() = default;

PyIterator* PyIterator::decr(std::size_t) { throw std::invalid_argument("operation not supported"); }

std::ptrdiff_t PyIterator::distance(const PyIterator&) const {
  throw std::invalid_argument("operation not supported");
}

bool PyIterator::equal(const PyIterator&) const { throw std::invalid_argument("operation not supported"); }

PyObject* PyIterator::next() {
  PyObject* v = value();
  incr();
  return v;
}

PyObject* PyIterator::previous() {
  decr();
  return value();
}

// A negative n becomes a count for decr: -2 calls decr(2).
PyIterator* PyIterator::advance(std::ptrdiff_t n) {
  return n > 0 ? incr(static_cast<std::size_t>(n)) : decr(static_cast<std::size_t>(-n));
}

}  // namespace pyproxy
