/*
 * Holds an entity's state and settles when it may be destroyed. Named features sit in a map that
 * owns them, and the typed accessors reach them through one lookup followed by a cast. A world
 * that removes the object erases its entry and calls DestroyWhenUnused, which deletes at once or
 * sets a flag for the last InUse hold to act on. The destructor clears the holder's pointer and
 * the remaining registry entries before it frees the features.
 */
#include "quarvel/QVObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quarvel/QVWorld.h"
#include "quarvel/features/QVFeatureBoolean.h"
#include "quarvel/features/QVFeatureNumber.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

int QVObject::m_nCurrentID = 0;

// The counter is read before the body raises it, so the first object gets 0 and the next 1.
QVObject::QVObject() : QVObject(m_nCurrentID) { ++m_nCurrentID; }

QVObject::QVObject(int n_id)
    : m_Position(0.0f, 0.0f, 0.0f),
      m_bActive(true),
      m_Rotation(0.0f, 0.0f, 0.0f),
      m_pPosition(&m_Position),
      m_pRotation(&m_Rotation),
      m_nID(n_id),
      m_nWorldEntries(0),
      m_nInUse(0),
      m_bRemoved(false) {}

QVObject::~QVObject() {
  QVNotifyDestroyed(this);
  ReleaseHolder();
  LeaveWorlds();
  // The member map is emptied before the deletes, so it never holds a pointer to a freed feature.
  QVFeatureMap features;
  features.swap(m_FeatureMap);
  for (auto& entry : features) delete entry.second;
  m_TypeList.clear();
}

void QVObject::ReleaseHolder() {
  if (m_ppHolder) *m_ppHolder = nullptr;
  m_ppHolder = nullptr;
}

QVObject::InUse::~InUse() {
  // With two nested holds the inner one takes the count from 2 to 1 and deletes nothing; the outer
  // one reaches 0. Nothing may follow the delete, as m_Object then refers to freed memory.
  if (--m_Object.m_nInUse == 0 && m_Object.m_bRemoved) delete &m_Object;
}

void QVObject::DestroyWhenUnused() {
  if (m_nInUse > 0) m_bRemoved = true;
  else delete this;
}

void QVObject::LeaveWorlds() {
  if (m_nWorldEntries > 0) QVWorld::ForgetObject(this);
}

void QVObject::SetPosition(float f_x, float f_y, float f_z) { m_pPosition->Set(f_x, f_y, f_z); }

void QVObject::SetRotation(float f_x, float f_y, float f_z) { m_pRotation->Set(f_x, f_y, f_z); }

void QVObject::SetType(int n_type) {
  if (!IsType(n_type)) m_TypeList.push_back(n_type);
}

bool QVObject::IsType(int n_type) const {
  return std::find(m_TypeList.begin(), m_TypeList.end(), n_type) != m_TypeList.end();
}

QVFeature* QVObject::GetFeature(std::string str_name) {
  // Uses find because operator[] would insert a null entry for an unknown name.
  const auto it = m_FeatureMap.find(str_name);
  return it == m_FeatureMap.end() ? nullptr : it->second;
}

// Each feature keeps its kind: a number operation on a boolean feature of the
// same name (or the reverse) behaves as if the name were missing.
double QVObject::GetFeatureNumber(std::string str_name) {
  auto* feature = dynamic_cast<QVFeatureNumber*>(GetFeature(std::move(str_name)));
  return feature ? feature->GetValue() : 0.0;
}

void QVObject::CreateFeatureNumber(std::string str_name, double d_feature) {
  auto* feature = new QVFeatureNumber();
  feature->SetName(str_name);
  feature->SetValue(d_feature);
  CreateFeature(std::move(str_name), *feature);
}

bool QVObject::SetFeatureNumber(std::string str_name, double d_feature) {
  auto* feature = dynamic_cast<QVFeatureNumber*>(GetFeature(std::move(str_name)));
  if (!feature) return false;
  feature->SetValue(d_feature);
  return true;
}

bool QVObject::GetFeatureBoolean(std::string str_name) {
  auto* feature = dynamic_cast<QVFeatureBoolean*>(GetFeature(std::move(str_name)));
  return feature ? feature->GetValue() : false;
}

void QVObject::CreateFeatureBoolean(std::string str_name, bool b_feature) {
  auto* feature = new QVFeatureBoolean();
  feature->SetName(str_name);
  feature->SetValue(b_feature);
  CreateFeature(std::move(str_name), *feature);
}

bool QVObject::SetFeatureBoolean(std::string str_name, bool b_feature) {
  auto* feature = dynamic_cast<QVFeatureBoolean*>(GetFeature(std::move(str_name)));
  if (!feature) return false;
  feature->SetValue(b_feature);
  return true;
}

void QVObject::CreateFeature(std::string str_name, QVFeature& c_feature) {
  // A taken name leaves the map unchanged and the new feature is deleted here, so callers must not
  // touch c_feature after this call.
  if (!m_FeatureMap.emplace(std::move(str_name), &c_feature).second) delete &c_feature;
}

// A rotation's inverse is its transpose, which turns the world offset into this object's frame.
// With rotation (0, 90, 0) and the other object 1 unit along +X, cy is about 0 and sy is 1, so x
// comes out near 0 and z near 1: straight ahead.
QVPoint QVObject::GetRelativePosition(QVObject& c_obj) {
  // pi/180 rounded to single precision, as the vision update uses it.
  constexpr double kDegToRad = static_cast<double>(0.017453292f);
  // Widening to double first keeps the subtraction from rounding to float.
  const double dx = static_cast<double>(c_obj.m_pPosition->m_fX) - m_pPosition->m_fX;
  const double dy = static_cast<double>(c_obj.m_pPosition->m_fY) - m_pPosition->m_fY;
  const double dz = static_cast<double>(c_obj.m_pPosition->m_fZ) - m_pPosition->m_fZ;
  const double ax = m_pRotation->m_fX * kDegToRad;
  const double ay = m_pRotation->m_fY * kDegToRad;
  const double az = m_pRotation->m_fZ * kDegToRad;
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);
  // Transpose of R = Rz * Ry * Rx applied to the difference.
  const double x = cy * cz * dx + cy * sz * dy - sy * dz;
  const double y = (sx * sy * cz - cx * sz) * dx + (sx * sy * sz + cx * cz) * dy + sx * cy * dz;
  const double z = (cx * sy * cz + sx * sz) * dx + (cx * sy * sz - sx * cz) * dy + cx * cy * dz;
  return QVPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

}  // namespace quarvel
