#ifndef QUARVEL_QVAGENT_H
#define QUARVEL_QVAGENT_H

#include <list>
#include <string>

#include "quarvel/QVAgentInterface.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVTypes.h"

namespace quarvel {

class QVAction;
class QVBrain;
class QVPerception;

// The active kind of engine object: sees and reaches other registered
// objects, holds perceptions, actions and two brains, thinks and acts.
// The interface operations are declared here in the agent's own slot order.
class QVAgent : public QVObject, public QVAgentInterface {
 public:
  QVAgent();
  explicit QVAgent(int n_id);
  // Destroys both brains and the owned perceptions and actions (each object
  // once, however often it was added), and leaves every engine world.
  ~QVAgent() override;

  QVObjectIDList& GetVisionList() override;
  QVObjectIDList& GetReachList() override;
  bool IsReachable(int n_object_id) override;
  float GetX() override;
  float GetY() override;
  float GetZ() override;
  float GetXrot() override;
  float GetYrot() override;
  float GetZrot() override;
  int GetReachableObjectByType(int n_type) override;
  int GetID() override;
  // The next engine step that visits the agent removes and destroys it.
  void Die() override;
  bool IsDead() override;
  double GetFeatureNumber(std::string str_name) override;
  void CreateFeatureNumber(std::string str_name, double d_feature) override;
  bool SetFeatureNumber(std::string str_name, double d_feature) override;
  // Wall-clock seconds between the last two thoughts.
  QVTime GetTimeSinceLastThink() override;
  // A vision update puts both cursors past the end until they are rewound;
  // past the end they answer 0xFFFFFFFF.
  void RewindVisionList() override;
  unsigned int NextVisionListItem() override;
  bool EndOfVisionList() override;
  void RewindReachList() override;
  unsigned int NextReachListItem() override;
  bool EndOfReachList() override;
  int GetNearestReachable() override;

  // Registers the agent with the process-wide engine world.
  void Init();
  void SetPosition(float f_x, float f_y, float f_z);
  void SetRotation(float f_x, float f_y, float f_z);
  // Reach and range in world units (a reach of 0 reaches nothing); the
  // angle is the full field of view in degrees.
  void SetReach(float f_reach);
  void SetVisionRange(float f_range);
  void SetVisionAngle(float f_angle);
  void SetName(std::string str_name);
  std::string GetName();

  // Takes ownership: the agent destroys its perceptions and actions with
  // itself, and keeps an action of its own when a brain returns it.
  void AddPerception(QVPerception& c_perception);
  void AddAction(QVAction& c_action);
  // The first of that name, still the agent's, or null.
  QVPerception* GetPerception(std::string str_name);
  QVAction* GetAction(std::string str_name);
  // The agent's own lists.
  QVPerceptionList* GetPerceptionList() { return &m_PerceptionList; }
  QVActionList* GetActionList() { return &m_ActionList; }
  QVPerception* GetRandomPerception();
  QVAction* GetRandomAction();
  // Both take ownership (the agent destroys its brains with itself) and give
  // the brain this agent's interface. Neither destroys a brain installed
  // before: that goes back to whoever installed it. Null removes the brain.
  void SetBrain(QVBrain* p_brain);
  QVBrain* GetBrain() { return m_pBrain; }
  void SetMandatoryBrain(QVBrain* p_brain);

  // Rebuilds the vision and reach lists from the active objects of the
  // process-wide engine world.
  void UpdateVision();

  // The agent's own queries that vision reads: those marked native answer
  // as this class's do (no subclass overrides them), so vision reads the
  // value itself instead of calling the query. With all of them native the
  // update takes the walk over contiguous arrays. An agent of exactly this
  // class counts as all native whatever is set; for any other nothing is
  // native until its maker says so.
  enum NativeQuery : unsigned int {
    kNativeID = 1u << 0,
    kNativeX = 1u << 1,
    kNativeY = 1u << 2,
    kNativeZ = 1u << 3,
    kNativeXrot = 1u << 4,
    kNativeYrot = 1u << 5,
    kNativeZrot = 1u << 6,
    kAllNativeQueries = (1u << 7) - 1
  };
  void SetNativeQueries(unsigned int n_queries) { m_nNativeQueries = n_queries & kAllNativeQueries; }
  // An embedding whose subclasses may change what they override at any time
  // answers instead, at each vision update of an agent of another class,
  // which of its queries are native, given what SetNativeQueries set. Null
  // (the default): that setting stands.
  typedef unsigned int (*NativeQueriesHook)(const QVAgent& c_agent, unsigned int n_set);
  static void SetNativeQueriesHook(NativeQueriesHook p_hook);
  // The queries vision treats as native.
  unsigned int GetNativeQueries() const;
  void PrintVisionList();
  void PrintReachList();

  // Both do nothing once the agent is dead. The actions a brain returns are
  // started; each one the agent does not own, and that is not in its action
  // list, is destroyed right after.
  void Think();
  void MandatoryThink();
  // Runs the actions under way; whether any was active.
  bool Execute();

 protected:
  QVAgentInterface* Interface() { return this; }
  // Runs or activates an action a brain returned and that is not active.
  void StartAction(QVAction& c_action);

  QVActionList m_ActionList;
  QVPerceptionList m_PerceptionList;
  QVObjectIDList m_VisionList;
  QVObjectIDList::iterator m_VisionListIterator;
  QVObjectIDList::iterator m_ReachListIterator;
  QVObjectIDList m_ReachList;
  std::string m_strName;
  QVBrain* m_pBrain = nullptr;
  QVBrain* m_pMandatoryBrain = nullptr;
  float m_fVisionRange = 0.0f;
  float m_fVisionQuadRange = 0.0f;
  float m_fReach = 0.0f;
  float m_fQuadReach = 0.0f;
  float m_fVisionAngle = 0.0f;
  bool m_bDead = false;
  QVTime m_dTimeSinceLastThink = 0.0;
  QVTime m_dTimeOfLastThink = -1.0;  // negative: no thought yet
  int m_nNearestReachable = -1;

 private:
  friend class QVReturnedActions;

  void UpdateVisionOverArrays();
  void UpdateVisionAskingTheAgent(unsigned int n_native);

  unsigned int m_nNativeQueries = 0;
};

}  // namespace quarvel

#endif
