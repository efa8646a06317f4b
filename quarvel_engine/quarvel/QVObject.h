#ifndef QUARVEL_QVOBJECT_H
#define QUARVEL_QVOBJECT_H

#include <string>

#include "quarvel/QVPoint.h"
#include "quarvel/QVTypes.h"

namespace quarvel {

class QVFeature;
class QVWorld;

// Every simulated entity of the engine: identifier, kinds, position,
// rotation (degrees about X, then Y, then Z), active flag and features.
class QVObject {
 public:
  // Takes the engine's next identifier.
  QVObject();
  // The engine's counter is left alone.
  explicit QVObject(int n_id);
  // Also takes this very object out of every engine world still listing it,
  // so that dropping a registered object cannot leave a dangling entry.
  virtual ~QVObject();

  QVObject(const QVObject&) = delete;
  QVObject& operator=(const QVObject&) = delete;

  // Position in world units, rotation in degrees. The points are the
  // object's own, valid while it lives.
  void SetPosition(float f_x, float f_y, float f_z);
  QVPoint& GetPosition() { return *m_pPosition; }
  void SetRotation(float f_x, float f_y, float f_z);
  QVPoint& GetRotation() { return *m_pRotation; }

  int GetID() const { return m_nID; }
  void SetType(int n_type);
  bool IsType(int n_type) const;

  float GetX() const { return m_Position.m_fX; }
  float GetY() const { return m_Position.m_fY; }
  float GetZ() const { return m_Position.m_fZ; }
  float GetXrot() const { return m_Rotation.m_fX; }
  float GetYrot() const { return m_Rotation.m_fY; }
  float GetZrot() const { return m_Rotation.m_fZ; }

  // The object owns its features. Creating under a name already taken keeps
  // the old feature; for a name without a feature of the kind, the getters
  // answer null, 0.0 or false and the setters false, writing nothing.
  QVFeature* GetFeature(std::string str_name);
  double GetFeatureNumber(std::string str_name);
  void CreateFeatureNumber(std::string str_name, double d_feature);
  bool SetFeatureNumber(std::string str_name, double d_feature);
  bool GetFeatureBoolean(std::string str_name);
  void CreateFeatureBoolean(std::string str_name, bool b_feature);
  bool SetFeatureBoolean(std::string str_name, bool b_feature);

  void SetActive(bool b_active) {
    m_bActive = b_active;
    QVPlaceChanged();
  }
  bool IsActive() const { return m_bActive; }
  // True while the object's own thought or step runs: deleting it then
  // would pull it from under that walk.
  bool IsInUse() const { return m_nInUse > 0; }
  // How many entries of engine worlds list the object: a registration that
  // was not ignored adds one.
  int GetWorldEntries() const { return m_nWorldEntries; }

  // A holder's pointer to this object, which the object nulls when it ends:
  // lets an owner that may outlive it (a world-runner object) never reach it
  // afterwards. One holder; null forgets it.
  void SetHolder(QVObject** pp_holder) { m_ppHolder = pp_holder; }

  // The other object's position in this object's own frame (+Z forward).
  QVPoint GetRelativePosition(QVObject& c_obj);

 protected:
  // Held while the object's own thought or step runs: a removal from an
  // engine world meanwhile erases its entry at once, and the object is
  // destroyed when the outermost hold ends, so the walk never runs on freed
  // memory.
  class InUse {
   public:
    explicit InUse(QVObject& c_object) : m_Object(c_object) { ++m_Object.m_nInUse; }
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

   private:
    QVObject& m_Object;
  };

  // Removes this object from every engine world's registry; idempotent.
  void LeaveWorlds();
  // Nulls the holder's pointer; idempotent.
  void ReleaseHolder();

  // The points live in the object, and with the active flag at its start:
  // every agent's vision reads them for every registered object.
  QVPoint m_Position;
  bool m_bActive;
  QVPoint m_Rotation;
  // Always the two points above.
  QVPoint* const m_pPosition;
  QVPoint* const m_pRotation;
  int m_nID;
  QVObjectTypeList m_TypeList;
  QVFeatureMap m_FeatureMap;

 private:
  friend class QVWorld;

  // Takes ownership of c_feature; a name already taken keeps its feature.
  void CreateFeature(std::string str_name, QVFeature& c_feature);

  // What a world's removal does with the object it erased: destroys it, or,
  // while it is in use, leaves that to the last hold.
  void DestroyWhenUnused();
  // Registered again before that: it lives on.
  void Revive() { m_bRemoved = false; }
  bool IsRemoved() const { return m_bRemoved; }

  static int m_nCurrentID;

  // Registry entries (across all engine worlds) that point at this object;
  // lets the destructor skip the search in the common unregistered case.
  int m_nWorldEntries;

  int m_nInUse;
  bool m_bRemoved;
  QVObject** m_ppHolder = nullptr;
};

}  // namespace quarvel

#endif
