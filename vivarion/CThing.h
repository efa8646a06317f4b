#ifndef VIVARION_CTHING_H
#define VIVARION_CTHING_H

#include "CSimObject.h"

namespace quarvel {
class QVThing;
}

// A simulated object bound to an engine thing of the same identifier.
class CThing : public CSimObject {
 public:
  CThing();
  ~CThing() override;
  bool Init() override;
  void SetPos(double d_x, double d_y, double d_z) override;
  void SetRotation(double d_x, double d_y, double d_z) override;
  quarvel::QVThing* GetQVThing();
};

#endif
