#ifndef QUARVEL_PYTYPEREGISTRY_H
#define QUARVEL_PYTYPEREGISTRY_H

// The registry of wrapped types, shared by every module of this construction
// in the process, and the bindings of the script's classes to its entries.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

namespace pyproxy {

struct TypeInfo;
typedef void* (*ConverterFunc)(void*);

// One record of an entry's conversion list: `type` is accepted where the
// entry is wanted; `converter` yields the address of the wanted part.
struct CastInfo {
  TypeInfo* type;
  ConverterFunc converter;
  CastInfo* next;
  CastInfo* prev;
};

struct TypeInfo {
  const char* name;  // mangled, the registry's key
  const char* str;   // display names separated by '|'; the last is shown
  CastInfo* cast;    // head of the conversion list
  void* clientdata;  // the ClassBinding of <Class>_register, or null
  int owndata;
};

// One module's registry. The layout is shared with every module of this
// construction in the process through the ring, so it must not change.
struct ModuleInfo {
  TypeInfo** types;         // entries used, sorted by mangled name
  std::size_t size;
  ModuleInfo* next;         // ring of registries
  TypeInfo** type_initial;  // this module's own entries
  CastInfo** cast_initial;  // per entry, records ended by a null type
  void* clientdata;
};

struct ClassBinding {
  PyObject* klass;
  PyObject* newraw;   // the class's __new__, or null
  PyObject* newargs;  // (klass,) with a creator, else klass
  PyObject* destroy;  // __py_destroy__, or null
};

// Whether the binding's creator is object.__new__ itself, which runs no
// Python code.
bool CreatesWithoutCode(const ClassBinding* b);

// Joins or starts the ring of shared registries; once per process.
void InitTypeRegistry(ModuleInfo* module);
TypeInfo* TypeQuery(const char* name);  // mangled or display name
// True for a type's client data once the registry's end released its binding.
bool IsReleasedBinding(const void* clientdata);
const char* TypeShownName(const TypeInfo* ty);
// The record of `wanted`'s conversion list that accepts `offered`, or null.
CastInfo* CastCheck(const TypeInfo* offered, TypeInfo* wanted);
// <Class>_register(cls).
PyObject* RegisterClass(TypeInfo* ty, PyObject* args, const char* fn);

}  // namespace pyproxy

#endif
