#ifndef QUARVEL_PYDIRECTOR_H
#define QUARVEL_PYDIRECTOR_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <map>
#include <memory>
#include <string>

// The bridge part of every PyDirector_<Class>: the Python object served, the
// hand-over flag and the records of objects taken over from Python.

class PyOwnershipItem {
 public:
  PyOwnershipItem() = default;
  PyOwnershipItem(const PyOwnershipItem&) = delete;
  PyOwnershipItem& operator=(const PyOwnershipItem&) = delete;
  virtual ~PyOwnershipItem() = 0;
  virtual int get_own() const { return 0; }
};

class PyOwnershipRecord : public PyOwnershipItem {
 public:
  explicit PyOwnershipRecord(int own) : _own(own) {}
  ~PyOwnershipRecord() override;
  int get_own() const override { return _own; }

 private:
  int _own;
};

class PyDirector {
 public:
  // No reference is taken: until py_disown the Python object keeps the
  // native one alive, not the other way round. A weak reference, where the
  // object allows one, tells when it has gone without keeping it.
  explicit PyDirector(PyObject* self);
  PyDirector(const PyDirector&) = delete;
  PyDirector& operator=(const PyDirector&) = delete;
  virtual ~PyDirector();

  // Named flags of the bridge object for native callers; the library asks none.
  virtual bool py_get_inner(const char* name) const;
  virtual void py_set_inner(const char* name, bool value) const;

  // Null once the Python object has gone (it was never handed over and was
  // collected while native code still holds this object).
  PyObject* py_get_self() const;
  // Reads and clears the process-wide mark of a base call.
  static bool py_get_up() {
    const bool up = py_up;
    py_up = false;
    return up;
  }
  static void py_set_up() { py_up = true; }

  void py_disown() const;
  // Undoes py_disown when a native owner gives the object back to Python:
  // the Python object may go right here, and this object with it.
  void py_reclaim() const;
  void py_acquire_ownership_obj(void* ptr, int own) const;
  int py_release_ownership(void* ptr) const;

  // Set by the module's new_ functions: the key under which the module
  // records the object as alive, forgotten again when it is destroyed.
  void py_set_live_key(void* key) const { py_live_key = key; }
  void* py_get_live_key() const { return py_live_key; }

  // Marks a script's call of a base method for the next redirected operation.
  static bool py_up;

 protected:
  PyObject* py_self;
  mutable bool py_disown_flag = false;
  mutable std::map<void*, std::unique_ptr<PyOwnershipItem>> owner;

 private:
  void py_forget_proxy() const;

  PyObject* py_weak = nullptr;
  mutable void* py_live_key = nullptr;
};

// Thrown by value by a redirected operation; building one sets the Python
// error (or extends the pending one) with the exception's header and text.
// Caught by reference to PyDirectorException in the module functions.
class PyDirectorException {
 public:
  PyDirectorException(PyObject* error, const char* header, const char* msg = "");
  const char* getMessage() const { return py_msg.c_str(); }
  [[noreturn]] static void raise(const char* msg);

 protected:
  std::string py_msg;
};

class PyDirectorMethodException : public PyDirectorException {
 public:
  explicit PyDirectorMethodException(const char* msg = "");
  [[noreturn]] static void raise(const char* msg);
};

class PyDirectorTypeMismatchException : public PyDirectorException {
 public:
  PyDirectorTypeMismatchException(PyObject* error, const char* msg = "");
  explicit PyDirectorTypeMismatchException(const char* msg = "");
  [[noreturn]] static void raise(PyObject* error, const char* msg);
  [[noreturn]] static void raise(const char* msg);
};

class PyDirectorPureVirtualException : public PyDirectorException {
 public:
  explicit PyDirectorPureVirtualException(const char* msg = "");
  [[noreturn]] static void raise(const char* msg);
};

#endif
