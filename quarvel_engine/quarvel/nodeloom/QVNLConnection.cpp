/*
 * Writes a connection's values and reports that, like its destruction, through QVNLChanged, so
 * walks relying on the grid revision can notice.
 */
#include "quarvel/nodeloom/QVNLConnection.h"

#include "quarvel/nodeloom/QVNLBusyScope.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLConnection::~QVNLConnection() {
  QVNotifyDestroyed(this);
  QVNLBusyScope::Forget(this);
  QVNLChanged();
}

QVNLConnection* QVNLConnection::Create() { return new QVNLConnection(); }

// Relinks nothing: EraseConnection finds the origin component by these positions, so set them
// before linking.
void QVNLConnection::Init(unsigned int x_orig, unsigned int y_orig, unsigned int x_dest,
                          unsigned int y_dest, float f_weight, unsigned int n_group) {
  m_nXOrig = x_orig;
  m_nYOrig = y_orig;
  m_nXDest = x_dest;
  m_nYDest = y_dest;
  m_fWeight = f_weight;
  m_nGroup = n_group;
  QVNLChanged();
}

}  // namespace quarvel
