#ifndef QUARVEL_QVTHING_H
#define QUARVEL_QVTHING_H

#include "quarvel/QVObject.h"

namespace quarvel {

// The passive kind of engine object.
class QVThing : public QVObject {
 public:
  QVThing();
  explicit QVThing(int n_id);
  ~QVThing() override;

  // Registers the thing with the process-wide engine world.
  void Init();
};

}  // namespace quarvel

#endif
