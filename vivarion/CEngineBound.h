#ifndef VIVARION_CENGINEBOUND_H
#define VIVARION_CENGINEBOUND_H

#include "CPhysicsObject.h"
#include "CSimObject.h"

namespace quarvel {
class QVAgent;
class QVThing;
}

// What a kind bound to an engine object adds to its base (CSimObject or
// CPhysicsObject): the engine object of the same identifier, built with it,
// entered into the engine world by Init, and told every change of pose.
template <typename Base, typename Engine>
class CEngineBound : public Base {
 public:
  // Also registers the engine object with the engine world. Once
  // initialised, only repeats the engine registration (which the engine
  // world ignores for a taken identifier).
  bool Init() override;
  void SetPos(double d_x, double d_y, double d_z) override;
  void SetRotation(double d_x, double d_y, double d_z) override;

 protected:
  // Builds the engine object; n_type is the kind code.
  explicit CEngineBound(unsigned int n_type);
  // Null once the engine world has destroyed the engine object.
  Engine* GetEngineObject();
};

// Built once, in CEngineBound.cpp, for the four kinds.
extern template class CEngineBound<CSimObject, quarvel::QVAgent>;
extern template class CEngineBound<CPhysicsObject, quarvel::QVAgent>;
extern template class CEngineBound<CSimObject, quarvel::QVThing>;
extern template class CEngineBound<CPhysicsObject, quarvel::QVThing>;

#endif
