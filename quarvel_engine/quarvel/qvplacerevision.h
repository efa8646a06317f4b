#ifndef QUARVEL_QVPLACEREVISION_H
#define QUARVEL_QVPLACEREVISION_H

namespace quarvel {

// Counts the changes to what vision reads of the objects: a point's
// coordinates (through its setters or assignment), an object's active flag,
// and a registration or removal. An engine world keeps copies of its
// objects' positions for vision and takes them anew once the count moved.
inline unsigned long g_nPlaceRevision = 0;

inline unsigned long QVPlaceRevision() { return g_nPlaceRevision; }
inline void QVPlaceChanged() { ++g_nPlaceRevision; }

}  // namespace quarvel

#endif
