#ifndef QUARVEL_QVTYPES_H
#define QUARVEL_QVTYPES_H

#include <list>
#include <map>
#include <string>
#include <vector>

namespace quarvel {

class QVAction;
class QVFeature;
class QVObject;
class QVPerception;
class QVSchedule;

// Simulated or wall-clock time in seconds.
typedef double QVTime;

typedef std::map<int, QVObject*> QVObjectMap;
typedef std::list<int> QVObjectIDList;
typedef std::list<int> QVObjectTypeList;
typedef std::map<std::string, QVFeature*> QVFeatureMap;
typedef std::vector<QVAction*> QVActionList;
typedef std::vector<QVPerception*> QVPerceptionList;
typedef std::list<QVSchedule*> QVScheduleList;

// Kind numbers held in an engine object's type list.
class QVObjectType {
 public:
  static constexpr int AGENT = 0;
  static constexpr int THING = 1;
};

}  // namespace quarvel

#endif
