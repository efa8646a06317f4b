#ifndef QUARVEL_QVLIFETIME_H
#define QUARVEL_QVLIFETIME_H

// The end of every library object is told to whoever listens. An embedding
// (the Python module) installs the listener to mark its handles of the
// object as gone; the library itself knows nothing of it.
namespace quarvel {

// Called with `this` of the destroyed object, at the start of the destructor
// of each library class; the same address may be told more than once (by a
// class and its base), and nothing may be called on it.
typedef void (*QVDestroyNotice)(const void* p_object);

void QVSetDestroyNotice(QVDestroyNotice notice);  // null: nobody listens
void QVNotifyDestroyed(const void* p_object);

}  // namespace quarvel

#endif
