#ifndef QUARVEL_NODELOOM_QVNLCONNECTION_H
#define QUARVEL_NODELOOM_QVNLCONNECTION_H

#include "quarvel/nodeloom/qvnlrevision.h"

namespace quarvel {

// A weighted, grouped link from one grid cell to another. The grid whose
// list holds it owns it; the component in its origin cell only points to it.
class QVNLConnection {
 public:
  QVNLConnection() = default;
  virtual ~QVNLConnection();

  // A new connection, owned by the caller.
  static QVNLConnection* Create();

  // Stores all six values unchecked; the grid's AddConnection checks them.
  void Init(unsigned int x_orig, unsigned int y_orig, unsigned int x_dest, unsigned int y_dest,
            float f_weight, unsigned int n_group);
  unsigned int GetXOrig() const { return m_nXOrig; }
  unsigned int GetYOrig() const { return m_nYOrig; }
  unsigned int GetXDest() const { return m_nXDest; }
  unsigned int GetYDest() const { return m_nYDest; }
  unsigned int GetGroup() const { return m_nGroup; }
  float GetWeight() const { return m_fWeight; }
  void SetWeight(float f_weight) {
    m_fWeight = f_weight;
    QVNLChanged();
  }
  void SetGroup(unsigned int n_group) { m_nGroup = n_group; }

 protected:
  unsigned int m_nXOrig = 0;
  unsigned int m_nYOrig = 0;
  unsigned int m_nXDest = 0;
  unsigned int m_nYDest = 0;
  float m_fWeight = 0.0f;
  unsigned int m_nGroup = 0;
};

}  // namespace quarvel

#endif
