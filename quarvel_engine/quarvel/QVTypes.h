#ifndef QUARVEL_QVTYPES_H
#define QUARVEL_QVTYPES_H

namespace quarvel {

typedef double QVTime;

}  // namespace quarvel

#endif
