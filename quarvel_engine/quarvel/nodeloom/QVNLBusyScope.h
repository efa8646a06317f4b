#ifndef QUARVEL_NODELOOM_QVNLBUSYSCOPE_H
#define QUARVEL_NODELOOM_QVNLBUSYSCOPE_H

#include <type_traits>

namespace quarvel {

// Marks a Nodeloom operation on one object (a grid or a brain) that may call
// code of a script: a component's, perception's or action's subclass can
// replace, delete or rebuild what the operation is walking. While any such
// operation runs, what Nodeloom itself destroys (components, connections,
// grids) is kept until the outermost one has ended, so no walk still on the
// stack meets freed memory. An object destroyed from outside meanwhile marks
// the scopes running on it as gone; their operation then stops and touches
// nothing of that object again.
class QVNLBusyScope {
 public:
  // pp_top: the object's own field that holds its innermost running scope;
  // null for no object (a null other parent), when the scope only defers.
  explicit QVNLBusyScope(QVNLBusyScope** pp_top);
  ~QVNLBusyScope();
  QVNLBusyScope(const QVNLBusyScope&) = delete;
  QVNLBusyScope& operator=(const QVNLBusyScope&) = delete;

  // The object was destroyed while this scope ran.
  bool Gone() const { return m_bGone; }

  // For the object's destructor, given the object's innermost scope.
  static void MarkGone(QVNLBusyScope* p_top);

  // Destroys p now, or once the outermost running scope has ended.
  template <class T>
  static void Dispose(T* p) {
    if (!p) return;
    const void* p_whole = p;
    if constexpr (std::is_polymorphic_v<T>) p_whole = dynamic_cast<const void*>(p);
    Defer(p, p_whole, [](void* q) { delete static_cast<T*>(q); });
  }
  // Whether the object (its complete object's address) waits for its
  // deferred end: its owner has let go of it, but a walk may still use it.
  static bool IsDisposing(const void* p_whole);
  // For the destructor of a class that may be disposed of: an object
  // destroyed by others before its deferred end is not destroyed again.
  static void Forget(const void* p_object);

 private:
  static void Defer(void* p, const void* p_whole, void (*destroy)(void*));

  QVNLBusyScope** m_ppTop = nullptr;
  QVNLBusyScope* m_pOuter = nullptr;
  bool m_bGone = false;
};

}  // namespace quarvel

#endif
