#ifndef QUARVEL_QVAGENTINTERFACE_H
#define QUARVEL_QVAGENTINTERFACE_H

#include <string>

#include "quarvel/QVTypes.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

// The view of an agent that perceptions, actions and brains receive. It has
// no virtual destructor: nothing is ever destroyed through this view.
// Positions are world units, rotations degrees, GetTimeSinceLastThink
// wall-clock seconds; the lists are the agent's own.
class QVAgentInterface {
 public:
  // Not virtual; tells the end of the interface part of whatever holds it.
  ~QVAgentInterface() { QVNotifyDestroyed(this); }

  virtual QVObjectIDList& GetVisionList() = 0;
  virtual QVObjectIDList& GetReachList() = 0;
  virtual float GetX() = 0;
  virtual float GetY() = 0;
  virtual float GetZ() = 0;
  virtual float GetXrot() = 0;
  virtual float GetYrot() = 0;
  virtual float GetZrot() = 0;
  virtual int GetReachableObjectByType(int n_type) = 0;
  virtual double GetFeatureNumber(std::string str_name) = 0;
  virtual void CreateFeatureNumber(std::string str_name, double d_feature) = 0;
  virtual bool SetFeatureNumber(std::string str_name, double d_feature) = 0;
  virtual int GetID() = 0;
  virtual bool IsDead() = 0;
  virtual void Die() = 0;
  virtual bool IsReachable(int n_object_id) = 0;
  virtual QVTime GetTimeSinceLastThink() = 0;
  virtual void RewindVisionList() = 0;
  virtual unsigned int NextVisionListItem() = 0;
  virtual bool EndOfVisionList() = 0;
  virtual void RewindReachList() = 0;
  virtual unsigned int NextReachListItem() = 0;
  virtual bool EndOfReachList() = 0;
  virtual int GetNearestReachable() = 0;
};

}  // namespace quarvel

#endif
