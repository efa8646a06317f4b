/*
 * Holds the one process-wide listener and forwards each destroyed object's address to it.
 */
#include "quarvel/qvlifetime.h"

namespace quarvel {

namespace {
QVDestroyNotice g_notice = nullptr;
}

void QVSetDestroyNotice(QVDestroyNotice notice) { g_notice = notice; }

void QVNotifyDestroyed(const void* p_object) {
  if (g_notice) g_notice(p_object);
}

}  // namespace quarvel
