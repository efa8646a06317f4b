#ifndef VIVARION_CTHING_H
#define VIVARION_CTHING_H

#include "CEngineBound.h"

// A simulated object bound to an engine thing of the same identifier.
class CThing : public CEngineBound<CSimObject, quarvel::QVThing> {
 public:
  CThing();
  ~CThing() override;
  quarvel::QVThing* GetQVThing() { return GetEngineObject(); }
};

#endif
