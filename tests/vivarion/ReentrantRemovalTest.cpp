// Objects removed, or destroyed, from inside the hooks that the frame loop's
// walks and the physics copy-back call, and the end of the engine object
// that goes with a world-runner object.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CAgent.h"
#include "CPhysicsAgent.h"
#include "CPhysicsObject.h"
#include "CSimObject.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvlifetime.h"

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// An object whose hooks log "<hook> <id>" and run an optional action; the
// copy-back hooks also log their return, so that what happens inside them
// can be told from what follows them.
template <typename Base>
class Hooked : public Base {
 public:
  std::function<void(Hooked*)> on_pos, on_rotation, on_update, on_before, on_delete;

  void SetPos(double d_x, double d_y, double d_z) override {
    Run("pos", on_pos);
    Base::SetPos(d_x, d_y, d_z);
    Log().push_back("pos-return " + Id());
  }
  void SetRotation(double d_x, double d_y, double d_z) override {
    Run("rotation", on_rotation);
    Base::SetRotation(d_x, d_y, d_z);
    Log().push_back("rotation-return " + Id());
  }
  void OnObjectUpdate() override { Run("update", on_update); }
  void OnBeforeRender() override { Run("before", on_before); }
  void OnDelete() override { Run("delete", on_delete); }

  std::string Id() const { return std::to_string(this->GetID()); }

 private:
  // The action runs once: it may well remove the object it belongs to.
  void Run(const char* hook, std::function<void(Hooked*)>& action) {
    Log().push_back(std::string(hook) + " " + Id());
    if (!action) return;
    std::function<void(Hooked*)> once = std::move(action);
    action = nullptr;
    once(this);
  }
};

int QuadMesh() {
  static int n_mesh = -1;
  if (n_mesh < 0) n_mesh = vivtest::AddQuadMesh("reentrant-quad");
  return n_mesh;
}

void InitPhysicsWorld() {
  CWorld::SetTimeStep(0.01);
  CWorld::SetGravity(-9.81);
  vivtest::InitNullWorld(true);
}

// A falling sphere with a body, so that the copy-back reaches it.
template <typename Kind>
Hooked<Kind>* AddFallingSphere(double d_x) {
  auto* p_object = new Hooked<Kind>();
  p_object->SetMesh(QuadMesh());
  p_object->SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
  p_object->SetSize(1, 1, 1);
  p_object->SetDensity(1);
  p_object->SetPos(d_x, 10, 0);
  EXPECT_TRUE(p_object->Init());
  return p_object;
}

template <typename Kind>
Hooked<Kind>* AddHookedObject() {
  auto* p_object = new Hooked<Kind>();
  p_object->SetActive(false);  // registered without graphics
  EXPECT_TRUE(p_object->Init());
  return p_object;
}

void RemoveById(CSimObject* p_object) { CWorld::RemoveObject(p_object->GetID()); }
void RemoveByPointer(CSimObject* p_object) { CWorld::RemoveObject(p_object); }

std::vector<std::string> LinesOf(const std::string& str_id) {
  std::vector<std::string> lines;
  for (const std::string& line : Log())
    if (line.size() > str_id.size() &&
        line.compare(line.size() - str_id.size() - 1, std::string::npos, " " + str_id) == 0)
      lines.push_back(line);
  return lines;
}

}  // namespace

// Each object removes itself from inside one of the two hooks the copy-back
// calls. It is destroyed (its OnDelete) only once that hook has returned, the
// copy-back calls nothing more on it, and its body and shape are gone.
TEST(ReentrantRemoval, ACopyBackHookMayRemoveItsOwnObject) {
  InitPhysicsWorld();
  struct Row {
    const char* what;
    bool b_in_rotation;
    void (*remove)(CSimObject*);
    bool b_agent;
  };
  const Row rows[] = {
      {"SetPos, by identifier", false, RemoveById, false},
      {"SetPos, by pointer", false, RemoveByPointer, false},
      {"SetRotation, by identifier", true, RemoveById, false},
      {"SetRotation, by pointer", true, RemoveByPointer, false},
      {"an agent's SetPos, by identifier", false, RemoveById, true},
      {"an agent's SetRotation, by pointer", true, RemoveByPointer, true},
  };
  std::vector<std::string> ids;
  std::vector<quarvel::QVAgent*> engine_agents;
  for (const Row& row : rows) {
    Hooked<CPhysicsObject>* p_plain = nullptr;
    Hooked<CPhysicsAgent>* p_agent = nullptr;
    std::function<void(CSimObject*)> remove = row.remove;
    if (row.b_agent) {
      p_agent = AddFallingSphere<CPhysicsAgent>(3.0 * static_cast<double>(ids.size()));
      auto& hook = row.b_in_rotation ? p_agent->on_rotation : p_agent->on_pos;
      hook = [remove](Hooked<CPhysicsAgent>* p) { remove(p); };
      ids.push_back(p_agent->Id());
      engine_agents.push_back(p_agent->GetQVAgent());
    } else {
      p_plain = AddFallingSphere<CPhysicsObject>(3.0 * static_cast<double>(ids.size()));
      auto& hook = row.b_in_rotation ? p_plain->on_rotation : p_plain->on_pos;
      hook = [remove](Hooked<CPhysicsObject>* p) { remove(p); };
      ids.push_back(p_plain->Id());
    }
  }
  dSpaceID n_space = CWorld::GetSpace();
  ASSERT_EQ(dSpaceGetNumGeoms(n_space), static_cast<int>(ids.size()));
  Log().clear();
  CWorld::TestSeam::PhysicsStep();

  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    const std::vector<std::string> expected =
        rows[i].b_in_rotation
            ? std::vector<std::string>{"pos " + id, "pos-return " + id, "rotation " + id,
                                       "rotation-return " + id, "delete " + id}
            : std::vector<std::string>{"pos " + id, "pos-return " + id, "delete " + id};
    EXPECT_EQ(LinesOf(id), expected) << rows[i].what;
    EXPECT_EQ(CWorld::GetObject(std::stoi(id)), nullptr) << rows[i].what;
    EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(std::stoi(id)), nullptr)
        << rows[i].what;
  }
  EXPECT_EQ(dSpaceGetNumGeoms(n_space), 0);
  // The next step has nothing of them left to touch.
  CWorld::TestSeam::PhysicsStep();
}

// A hook that removes an object the copy-back has not reached yet destroys it
// at once; the copy-back never reaches it.
TEST(ReentrantRemoval, ACopyBackHookMayRemoveALaterObject) {
  InitPhysicsWorld();
  auto* p_first = AddFallingSphere<CPhysicsObject>(0);
  auto* p_second = AddFallingSphere<CPhysicsObject>(3);
  const std::string a = p_first->Id(), b = p_second->Id();
  p_first->on_pos = [p_second](Hooked<CPhysicsObject>*) { RemoveByPointer(p_second); };
  Log().clear();
  CWorld::TestSeam::PhysicsStep();
  const std::vector<std::string> expected = {"pos " + a, "delete " + b, "pos-return " + a,
                                             "rotation " + a, "rotation-return " + a};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(dSpaceGetNumGeoms(CWorld::GetSpace()), 1);
  CWorld::RemoveObject(p_first);
}

// Destroy called directly from SetPos takes the shape and the body away
// mid-visit: the copy-back neither reads that shape again nor calls
// SetRotation with it.
TEST(ReentrantRemoval, ACopyBackHookMayDestroyItsOwnShape) {
  InitPhysicsWorld();
  auto* p_object = AddFallingSphere<CPhysicsObject>(0);
  const std::string a = p_object->Id();
  p_object->on_pos = [](Hooked<CPhysicsObject>* p) { p->Destroy(); };
  Log().clear();
  CWorld::TestSeam::PhysicsStep();
  EXPECT_EQ(Log(), (std::vector<std::string>{"pos " + a, "delete " + a, "pos-return " + a}));
  EXPECT_EQ(p_object->GetGeom(), nullptr);
  EXPECT_EQ(CWorld::GetObject(p_object->GetID()), p_object);  // still registered
  CWorld::TestSeam::PhysicsStep();
  CWorld::RemoveObject(p_object);
}

// The frame loop's hooks: the object stays alive, but unregistered, until
// its hook returns; the walk goes on with the next object.
TEST(ReentrantRemoval, AFrameLoopHookMayRemoveItsOwnObject) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  struct Row {
    const char* what;
    bool b_before_render;
    void (*remove)(CSimObject*);
  };
  const Row rows[] = {
      {"OnObjectUpdate, by identifier", false, RemoveById},
      {"OnObjectUpdate, by pointer", false, RemoveByPointer},
      {"OnBeforeRender, by identifier", true, RemoveById},
      {"OnBeforeRender, by pointer", true, RemoveByPointer},
  };
  std::vector<std::string> ids;
  std::vector<std::string> seen_inside;
  for (const Row& row : rows) {
    auto* p_object = AddHookedObject<CAgent>();
    auto remove = row.remove;
    auto& hook = row.b_before_render ? p_object->on_before : p_object->on_update;
    hook = [remove, &seen_inside](Hooked<CAgent>* p) {
      remove(p);
      // Still alive here: its own members and its engine agent answer.
      seen_inside.push_back(std::string(CWorld::GetObject(p->GetID()) ? "registered" : "gone") +
                            (p->GetQVAgent() ? " with engine agent" : ""));
    };
    ids.push_back(p_object->Id());
  }
  auto* p_last = AddHookedObject<CSimObject>();
  vivtest::Stopper* p_stopper = vivtest::AddStopper(1);
  Log().clear();
  CWorld::Run();
  delete p_stopper;
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    const std::vector<std::string> expected =
        rows[i].b_before_render
            ? std::vector<std::string>{"before " + id, "delete " + id}
            : std::vector<std::string>{"before " + id, "update " + id, "delete " + id};
    EXPECT_EQ(LinesOf(id), expected) << rows[i].what;
    EXPECT_EQ(seen_inside[i], "gone with engine agent") << rows[i].what;
    EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(std::stoi(id)), nullptr);
  }
  EXPECT_EQ(LinesOf(p_last->Id()), (std::vector<std::string>{"before " + p_last->Id(),
                                                             "update " + p_last->Id()}));
  delete p_last;
}

// Asking again for a removal already under way (from OnDelete) destroys
// nothing twice; the identifier is no longer registered, as any second
// removal by identifier finds.
TEST(ReentrantRemoval, OnDeleteAskingForItsOwnRemovalAgainIsOneRemoval) {
  vivtest::InitNullWorld();
  auto* p_by_id = AddHookedObject<CAgent>();
  auto* p_by_pointer = AddHookedObject<CAgent>();
  const std::string a = p_by_id->Id(), b = p_by_pointer->Id();
  p_by_id->on_delete = [](Hooked<CAgent>* p) { RemoveById(p); };
  p_by_pointer->on_delete = [](Hooked<CAgent>* p) { RemoveByPointer(p); };
  Log().clear();
  vivtest::OutputCapture capture;
  CWorld::RemoveObject(p_by_id);
  CWorld::RemoveObject(p_by_pointer->GetID());
  EXPECT_EQ(capture.Text(), "Error removing object.\n");
  EXPECT_EQ(Log(), (std::vector<std::string>{"delete " + a, "delete " + b}));
}

// An exception that leaves the loop from a hook that removed its own object:
// the object is destroyed later, outside the walk, by the tear-down.
TEST(ReentrantRemoval, ARemovalWhoseHookThrowsIsFinishedByTheTearDown) {
  InitPhysicsWorld();
  auto* p_object = AddFallingSphere<CPhysicsObject>(0);
  const std::string a = p_object->Id();
  p_object->on_update = [](Hooked<CPhysicsObject>* p) {
    RemoveById(p);
    throw std::runtime_error("hook failed");
  };
  Log().clear();
  EXPECT_THROW(CWorld::Run(), std::runtime_error);
  EXPECT_EQ(LinesOf(a).back(), "update " + a);  // not destroyed yet
  EXPECT_EQ(CWorld::GetObject(p_object->GetID()), nullptr);
  CWorld::DestroyWorld();
  EXPECT_EQ(LinesOf(a).back(), "delete " + a);
}

namespace {

// Destroys itself outright in its update hook, as a script's own delete
// could.
class SelfDeleting : public CSimObject {
 public:
  void OnObjectUpdate() override {
    Log().push_back("self-delete");
    delete this;
  }
};

}  // namespace

TEST(ReentrantRemoval, AnObjectDestroyedDuringItsOwnHookIsLeftAlone) {
  vivtest::InitNullWorld();
  auto* p_doomed = new SelfDeleting();
  p_doomed->SetActive(false);
  ASSERT_TRUE(p_doomed->Init());
  const int n_doomed = p_doomed->GetID();
  auto* p_next = AddHookedObject<CSimObject>();
  vivtest::Stopper* p_stopper = vivtest::AddStopper(1);
  Log().clear();
  CWorld::Run();
  delete p_stopper;
  EXPECT_EQ(Log(), (std::vector<std::string>{"self-delete", "update " + p_next->Id()}));
  EXPECT_EQ(CWorld::GetObject(n_doomed), nullptr);
  delete p_next;
}

namespace {

std::set<const void*>& Told() {
  static std::set<const void*> told;
  return told;
}

void RecordNotice(const void* p_object) { Told().insert(p_object); }

// The engine agent and both its points: what a script may still hold.
std::vector<const void*> EngineParts(quarvel::QVAgent* p_agent) {
  return {static_cast<quarvel::QVObject*>(p_agent), &p_agent->GetPosition(),
          &p_agent->GetRotation()};
}

}  // namespace

// However a world-runner agent ends, its engine agent and that agent's
// points end with it and are told.
TEST(ReentrantRemoval, TheEngineAgentEndsWithItsWorldRunnerAgentAndIsTold) {
  vivtest::InitNullWorld();
  struct Row {
    const char* what;
    bool b_init;
    void (*end)(CAgent*);
  };
  const Row rows[] = {
      {"removed", true, [](CAgent* p) { CWorld::RemoveObject(p); }},
      {"dropped before its Init", false, [](CAgent* p) { delete p; }},
      {"destroyed outright while registered", true, [](CAgent* p) { delete p; }},
  };
  quarvel::QVSetDestroyNotice(&RecordNotice);
  for (const Row& row : rows) {
    auto* p_agent = new CAgent();
    p_agent->SetActive(false);
    if (row.b_init) {
      ASSERT_TRUE(p_agent->Init());
    }
    const int n_id = p_agent->GetID();
    const std::vector<const void*> parts = EngineParts(p_agent->GetQVAgent());
    Told().clear();
    row.end(p_agent);
    for (const void* p_part : parts) EXPECT_EQ(Told().count(p_part), 1u) << row.what;
    EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(n_id), nullptr) << row.what;
  }
  quarvel::QVSetDestroyNotice(nullptr);
}

// The same for the two ends inside the frame loop: a removal from the
// agent's own hook and the sweep of a dead agent.
TEST(ReentrantRemoval, TheEngineAgentEndsWithItsAgentInTheFrameLoopAndIsTold) {
  vivtest::InitNullWorld();
  auto* p_removed = AddHookedObject<CAgent>();
  auto* p_dead = AddHookedObject<CAgent>();
  p_removed->on_update = [](Hooked<CAgent>* p) { RemoveById(p); };
  p_dead->Die();
  const std::vector<const void*> removed_parts = EngineParts(p_removed->GetQVAgent());
  const std::vector<const void*> dead_parts = EngineParts(p_dead->GetQVAgent());
  const int n_removed = p_removed->GetID(), n_dead = p_dead->GetID();
  vivtest::Stopper* p_stopper = vivtest::AddStopper(1);
  Told().clear();
  quarvel::QVSetDestroyNotice(&RecordNotice);
  CWorld::Run();
  quarvel::QVSetDestroyNotice(nullptr);
  delete p_stopper;
  for (const void* p_part : removed_parts) EXPECT_EQ(Told().count(p_part), 1u) << "removed";
  for (const void* p_part : dead_parts) EXPECT_EQ(Told().count(p_part), 1u) << "swept";
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(n_removed), nullptr);
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(n_dead), nullptr);
}
