// The physics copy-back of the library's own physical classes, which skips
// their virtual SetPos and SetRotation, against the copy through those hooks
// that every subclass gets: the same random scene run both ways must leave
// every object in the same state, bit for bit, after every step.

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CPhysicsAgent.h"
#include "CPhysicsObject.h"
#include "CPhysicsThing.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"
#include "quarvel/qvrandom.h"

namespace {

// Overrides both hooks with the base's own: the copy-back must call them.
template <typename Base>
class ThroughHooks : public Base {
 public:
  void SetPos(double d_x, double d_y, double d_z) override {
    ++m_nCalls;
    Base::SetPos(d_x, d_y, d_z);
  }
  void SetRotation(double d_x, double d_y, double d_z) override {
    ++m_nCalls;
    Base::SetRotation(d_x, d_y, d_z);
  }
  int m_nCalls = 0;
};

double Uniform(double d_low, double d_high) {
  return d_low + (d_high - d_low) * quarvel::QVRand() / quarvel::QV_RAND_MAX;
}

int Below(int n) { return quarvel::QVRand() % n; }

template <typename Kind>
CPhysicsObject* NewObject(bool b_through_hooks) {
  if (b_through_hooks) return new ThroughHooks<Kind>();
  return new Kind();
}

CPhysicsObject* NewOfKind(int n_kind, bool b_through_hooks) {
  switch (n_kind) {
    case 0:
      return NewObject<CPhysicsAgent>(b_through_hooks);
    case 1:
      return NewObject<CPhysicsThing>(b_through_hooks);
    default:
      return NewObject<CPhysicsObject>(b_through_hooks);
  }
}

quarvel::QVObject* EngineObject(CPhysicsObject* p_object) {
  if (auto* p_agent = dynamic_cast<CPhysicsAgent*>(p_object)) return p_agent->GetQVAgent();
  if (auto* p_thing = dynamic_cast<CPhysicsThing*>(p_object)) return p_thing->GetQVThing();
  return nullptr;
}

// Everything the copy-back writes, as bits: the object's pose and velocity
// cache, its scene node's pose and its engine object's pose.
void Record(CPhysicsObject* p_object, std::vector<std::uint64_t>& bits) {
  auto put = [&bits](double d_value) {
    std::uint64_t n_bits;
    std::memcpy(&n_bits, &d_value, sizeof(n_bits));
    bits.push_back(n_bits);
  };
  auto put_float = [&bits](float f_value) {
    std::uint32_t n_bits;
    std::memcpy(&n_bits, &f_value, sizeof(n_bits));
    bits.push_back(n_bits);
  };
  for (double d_value :
       {p_object->GetX(), p_object->GetY(), p_object->GetZ(), p_object->GetRotationX(),
        p_object->GetRotationY(), p_object->GetRotationZ(), p_object->GetLinearVelocityX(),
        p_object->GetLinearVelocityY(), p_object->GetLinearVelocityZ(),
        p_object->GetAngularVelocityX(), p_object->GetAngularVelocityY(),
        p_object->GetAngularVelocityZ()})
    put(d_value);
  if (irr::scene::ISceneNode* p_node = p_object->GetNode()) {
    const irr::core::vector3df& c_position = p_node->getPosition();
    const irr::core::vector3df& c_rotation = p_node->getRotation();
    for (float f_value : {c_position.X, c_position.Y, c_position.Z, c_rotation.X, c_rotation.Y,
                          c_rotation.Z})
      put_float(f_value);
  }
  if (quarvel::QVObject* p_engine = EngineObject(p_object))
    for (float f_value : {p_engine->GetX(), p_engine->GetY(), p_engine->GetZ(), p_engine->GetXrot(),
                          p_engine->GetYrot(), p_engine->GetZrot()})
      put_float(f_value);
}

struct SceneRun {
  std::vector<std::vector<std::uint64_t>> steps;  // one record of all objects per step
  int n_hook_calls = 0;
  int n_disabled_steps = 0;  // (object, step) pairs with a sleeping body
  int n_static_turns = 0;    // static shapes turned by hand
};

// A floor, two static obstacles and a dozen bodies of random kinds, shapes,
// sizes and masses dropped onto them and a few at rest; during the run, random impulses,
// forces, drag, script moves, objects switched off and on, obstacles turned by
// hand in the physics world, and the drawing switched off for a while.
SceneRun RunScene(unsigned int n_seed, bool b_through_hooks, int n_steps) {
  quarvel::QVSRand(n_seed);
  dRandSetSeed(n_seed);
  static const int n_mesh = vivtest::AddQuadMesh("copy-back-quad");
  std::vector<CPhysicsObject*> objects;
  auto add = [&](CPhysicsObject* p_object) {
    p_object->SetMesh(n_mesh);
    EXPECT_TRUE(p_object->Init());
    objects.push_back(p_object);
  };
  CPhysicsObject* p_floor = NewOfKind(2, b_through_hooks);
  p_floor->SetSize(40, 1, 40);
  p_floor->SetPos(0, -0.5, 0);
  add(p_floor);
  for (int i = 0; i < 2; ++i) {
    CPhysicsObject* p_obstacle = NewOfKind(Below(3), b_through_hooks);
    p_obstacle->SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
    p_obstacle->SetSize(2, 2, 2);
    p_obstacle->SetPos(Uniform(-3, 3), 0.5, Uniform(-3, 3));
    add(p_obstacle);
  }
  for (int i = 0; i < 12; ++i) {
    CPhysicsObject* p_body = NewOfKind(Below(3), b_through_hooks);
    const double d_size = Uniform(0.3, 1.2);
    p_body->SetGeometry(Below(2) ? CPhysicsObject::SPHERE_GEOMETRY : CPhysicsObject::BOX_GEOMETRY);
    p_body->SetSize(d_size, Uniform(0.3, 1.2), Uniform(0.3, 1.2));
    if (Below(2))
      p_body->SetDensity(Uniform(0.5, 3));
    else
      p_body->SetMass(Uniform(0.5, 3));
    p_body->SetPos(Uniform(-4, 4), Uniform(0.6, 3), Uniform(-4, 4));
    p_body->SetRotation(Uniform(-90, 90), 0, 0);  // the physics world ignores it
    if (Below(3) == 0) p_body->SetLinearDragConstant(Uniform(0, 0.5));
    if (Below(3) == 0) p_body->SetAngularDragConstant(Uniform(0, 0.5));
    add(p_body);
  }

  // And a few spheres at rest on the floor, which soon sleep.
  for (int i = 0; i < 4; ++i) {
    CPhysicsObject* p_resting = NewOfKind(Below(3), b_through_hooks);
    const double d_size = Uniform(0.4, 1.0);
    p_resting->SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
    p_resting->SetSize(d_size, d_size, d_size);
    p_resting->SetDensity(1);
    p_resting->SetPos(10 + 3 * i, 0.5 * d_size, Uniform(-4, 4));
    add(p_resting);
  }

  SceneRun run;
  for (int n_step = 0; n_step < n_steps; ++n_step) {
    CPhysicsObject* p_some = objects[static_cast<size_t>(3 + Below(16))];
    // Busy first, quiet later, so that bodies come to rest.
    switch (n_step < n_steps / 2 ? Below(40) : 40) {
      case 0:
        p_some->AddAbsolutLinearImpulse(Uniform(-50, 50), Uniform(0, 80), Uniform(-50, 50));
        break;
      case 1:
        p_some->AddRelativeAngularImpulse(Uniform(-20, 20), Uniform(-20, 20), Uniform(-20, 20));
        break;
      case 2:
        p_some->ApplyForce(Uniform(-30, 30), 0, Uniform(-30, 30));
        break;
      case 3:
        p_some->SetPos(Uniform(-4, 4), 9, Uniform(-4, 4));  // the next step puts it back
        break;
      case 4:
        p_some->SetRotation(10, 20, 30);
        break;
      case 5:
        p_some->SetActive(!p_some->IsActive());
        break;
      case 6: {
        // A static obstacle turned by hand, then (case 7) turned back to the
        // matrix it started with.
        dQuaternion quaternion = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
        dNormalize4(quaternion);
        dGeomSetQuaternion(objects[static_cast<size_t>(1 + Below(2))]->GetGeom(), quaternion);
        ++run.n_static_turns;
        break;
      }
      case 7: {
        dMatrix3 identity;
        dRSetIdentity(identity);
        dGeomSetRotation(objects[static_cast<size_t>(1 + Below(2))]->GetGeom(), identity);
        ++run.n_static_turns;
        break;
      }
      default:
        break;
    }
    if (n_step == n_steps / 3) CWorld::SetDrawGraphics(false);
    if (n_step == n_steps * 2 / 3) CWorld::SetDrawGraphics(true);
    CWorld::TestSeam::PhysicsStep();
    std::vector<std::uint64_t> bits;
    for (CPhysicsObject* p_object : objects) {
      Record(p_object, bits);
      if (p_object->GetBody() && !dBodyIsEnabled(p_object->GetBody())) ++run.n_disabled_steps;
    }
    run.steps.push_back(bits);
  }
  for (CPhysicsObject* p_object : objects) {
    if (b_through_hooks) {
      if (auto* p = dynamic_cast<ThroughHooks<CPhysicsAgent>*>(p_object)) run.n_hook_calls += p->m_nCalls;
      if (auto* p = dynamic_cast<ThroughHooks<CPhysicsThing>*>(p_object)) run.n_hook_calls += p->m_nCalls;
      if (auto* p = dynamic_cast<ThroughHooks<CPhysicsObject>*>(p_object)) run.n_hook_calls += p->m_nCalls;
    }
    CWorld::RemoveObject(p_object);
  }
  return run;
}

}  // namespace

TEST(PhysicsCopyBack, TheLibraryClassesEndUpAsTheCopyThroughTheirHooksLeavesThem) {
  CWorld::SetTimeStep(0.01);
  CWorld::SetGravity(-9.81);
  vivtest::InitNullWorld(true);
  const int n_steps = 600;
  for (unsigned int n_seed : {1u, 2u, 3u}) {
    const SceneRun through_hooks = RunScene(n_seed, true, n_steps);
    const SceneRun direct = RunScene(n_seed, false, n_steps);
    ASSERT_EQ(direct.steps.size(), through_hooks.steps.size());
    for (size_t n_step = 0; n_step < direct.steps.size(); ++n_step)
      ASSERT_EQ(direct.steps[n_step], through_hooks.steps[n_step])
          << "seed " << n_seed << ", first difference after step " << n_step + 1;
    // Both ways really ran: the hooks were called, and bodies slept.
    EXPECT_GT(through_hooks.n_hook_calls, n_steps) << "seed " << n_seed;
    EXPECT_GT(direct.n_disabled_steps, 0) << "seed " << n_seed;
    EXPECT_GT(direct.n_static_turns, 1) << "seed " << n_seed;
  }
}
