// The world runner's registry: identifiers, lookups, removal and tear-down.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CAgent.h"
#include "CSimObject.h"
#include "CThing.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"

namespace {

// The list is one static shared by the tests in this process, so entries outlive the test that
// made them. A test that compares its contents clears it first.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Notes its OnDelete and its destruction.
template <typename Base>
class Noted : public Base {
 public:
  // GetID still works here because the body of a derived destructor runs before the base part is
  // torn down. The this-> is needed since Base is a template parameter.
  ~Noted() override { Log().push_back("deleted " + std::to_string(this->GetID())); }
  // This replaces the OnDelete of Base and does not call it.
  void OnDelete() override { Log().push_back("OnDelete " + std::to_string(this->GetID())); }
};

// Looks in the engine's own world, a registry separate from that of CWorld, so a test can check
// the two independently.
quarvel::QVObject* EngineObject(int n_id) {
  return quarvel::QVWorld::GetInstance()->GetObject(n_id);
}

}  // namespace

// The check against 0 holds only while nothing earlier in the process has built a CSimObject, so
// this test has to run before the others. The remaining identifiers are checked relative to the
// first.
TEST(Registry, IdentifiersComeFromTheRunnersCounterWhateverTheKind) {
  CSimObject first;
  CAgent agent;
  CThing thing;
  CSimObject last;
  EXPECT_EQ(first.GetID(), 0);  // the first object built in the process
  EXPECT_EQ(agent.GetID(), first.GetID() + 1);
  EXPECT_EQ(thing.GetID(), first.GetID() + 2);
  EXPECT_EQ(last.GetID(), first.GetID() + 3);
  EXPECT_EQ(first.GetType(), static_cast<int>(CSimObject::TYPE_OBJECT));
  EXPECT_EQ(agent.GetType(), static_cast<int>(CSimObject::TYPE_AGENT));
  EXPECT_EQ(thing.GetType(), static_cast<int>(CSimObject::TYPE_THING));
  // The engine objects carry the same identifiers; the engine's own counter
  // is untouched.
  EXPECT_EQ(agent.GetQVAgent()->GetID(), agent.GetID());
  EXPECT_EQ(thing.GetQVThing()->GetID(), thing.GetID());
  EXPECT_EQ(first.GetQVObject(), nullptr);
  // Built without an identifier, this object draws on the engine's counter. Getting 0 shows that
  // the agent and the thing above did not use that counter up.
  quarvel::QVThing plain;
  EXPECT_EQ(plain.GetID(), 0);
}

TEST(Registry, AddGetAndFirstComeKeepsTheIdentifier) {
  vivtest::InitNullWorld();
  CSimObject a;
  CSimObject b;
  // Construction hands out an identifier but registers nothing; the lookup succeeds only after
  // AddObject.
  EXPECT_EQ(CWorld::GetObject(a.GetID()), nullptr);
  CWorld::AddObject(&a);
  EXPECT_EQ(CWorld::GetObject(a.GetID()), &a);

  // A second object under a taken identifier is ignored.
  struct SameID : CSimObject {
    // The base constructor has already taken a number from the counter; it is overwritten here to
    // force the clash.
    explicit SameID(int n_id) { m_nID = n_id; }
  } twin(a.GetID());
  CWorld::AddObject(&twin);
  EXPECT_EQ(CWorld::GetObject(a.GetID()), &a);
  EXPECT_EQ(CWorld::GetObject(b.GetID()), nullptr);
  // The registry lets go of the stack objects before they go out of scope.
  CWorld::DestroyWorld();
}

TEST(Registry, RemovingAnAbsentIdentifierPrintsAndChangesNothing) {
  vivtest::InitNullWorld();
  CSimObject* p_object = new CSimObject();
  p_object->SetActive(false);
  // Init is what registers the object: AddObject is not called here, yet the last lookup finds it.
  ASSERT_TRUE(p_object->Init());
  vivtest::OutputCapture capture;
  // The object holds the newest identifier, so one that is 100 higher belongs to nothing.
  CWorld::RemoveObject(p_object->GetID() + 100);
  EXPECT_EQ(capture.Text(), "Error removing object.\n");
  EXPECT_GE(capture.Flushes(), 1);
  EXPECT_EQ(CWorld::GetObject(p_object->GetID()), p_object);
}

TEST(Registry, RemovingAnAgentByIdentifierTakesItsNodeAndEngineAgent) {
  vivtest::InitNullWorld();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  Log().clear();
  auto* p_agent = new Noted<CAgent>();
  // The mesh has to be set before Init, which builds the scene node. That node carries the
  // object's own identifier, which is how the test finds it.
  p_agent->SetMesh(n_mesh);
  ASSERT_TRUE(p_agent->Init());
  // Kept in a local because RemoveObject deletes the agent and the pointer may not be read
  // afterwards.
  const int n_id = p_agent->GetID();
  ASSERT_NE(CWorld::GetSceneManager()->getSceneNodeFromId(n_id), nullptr);
  ASSERT_EQ(EngineObject(n_id), p_agent->GetQVAgent());

  vivtest::OutputCapture capture;
  CWorld::RemoveObject(n_id);
  EXPECT_EQ(capture.Text(), "");
  // OnDelete has to come first, while the object is still whole, and each of the two happens once.
  EXPECT_EQ(Log(), (std::vector<std::string>{"OnDelete " + std::to_string(n_id),
                                             "deleted " + std::to_string(n_id)}));
  EXPECT_EQ(CWorld::GetObject(n_id), nullptr);
  EXPECT_EQ(CWorld::GetSceneManager()->getSceneNodeFromId(n_id), nullptr);
  EXPECT_EQ(EngineObject(n_id), nullptr);
}

TEST(Registry, RemovingByObjectAlsoErasesTheEntry) {
  vivtest::InitNullWorld();
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    Log().clear();
    // The casts give the three branches a common type. Kind 0 is a plain object, 1 an agent and 2
    // a thing.
    CSimObject* p_object = kind == 0   ? static_cast<CSimObject*>(new Noted<CSimObject>())
                           : kind == 1 ? static_cast<CSimObject*>(new Noted<CAgent>())
                                       : static_cast<CSimObject*>(new Noted<CThing>());
    p_object->SetActive(false);
    ASSERT_TRUE(p_object->Init());
    const int n_id = p_object->GetID();
    // Only the agent and the thing bring an engine object into the engine's world.
    EXPECT_EQ(EngineObject(n_id) != nullptr, kind != 0);
    CWorld::RemoveObject(p_object);
    EXPECT_EQ(CWorld::GetObject(n_id), nullptr);
    EXPECT_EQ(EngineObject(n_id), nullptr);
    // One entry is for OnDelete and one for the destructor.
    EXPECT_EQ(Log().size(), 2u);
  }
}

// A plain object has no engine object: an unrelated engine object under the
// same identifier stays registered.
TEST(Registry, RemovingAPlainObjectLeavesTheEngineWorldAlone) {
  vivtest::InitNullWorld();
  CSimObject* p_object = new CSimObject();
  p_object->SetActive(false);
  p_object->Init();
  quarvel::QVThing* p_unrelated = new quarvel::QVThing(p_object->GetID());
  p_unrelated->Init();
  CWorld::RemoveObject(p_object->GetID());
  // The identifier comes from p_unrelated because p_object no longer exists.
  EXPECT_EQ(EngineObject(p_unrelated->GetID()), p_unrelated);
}

// An agent whose identifier an engine object already held never entered the
// engine world: removing it destroys its own engine agent, not the other.
TEST(Registry, RemovingAnObjectTakesOnlyItsOwnEngineObject) {
  vivtest::InitNullWorld();
  CAgent* p_agent = new CAgent();
  quarvel::QVThing* p_holder = new quarvel::QVThing(p_agent->GetID());
  // The holder must enter before the agent's Init, since the engine's world keeps the first comer
  // too. The agent's Init still succeeds.
  p_holder->Init();
  p_agent->SetActive(false);
  ASSERT_TRUE(p_agent->Init());
  EXPECT_EQ(EngineObject(p_agent->GetID()), p_holder);
  CWorld::RemoveObject(p_agent);
  EXPECT_EQ(EngineObject(p_holder->GetID()), p_holder);
}

TEST(Registry, AnUnregisteredObjectIsRemovedAllTheSame) {
  vivtest::InitNullWorld();
  Log().clear();
  auto* p_registered = new Noted<CSimObject>();
  p_registered->SetActive(false);
  p_registered->Init();
  auto* p_loose = new Noted<CThing>();  // never initialised
  const int n_loose = p_loose->GetID();
  // Removal by pointer needs no registry entry: OnDelete and deletion follow as for a registered
  // object.
  CWorld::RemoveObject(p_loose);
  EXPECT_EQ(Log(), (std::vector<std::string>{"OnDelete " + std::to_string(n_loose),
                                             "deleted " + std::to_string(n_loose)}));
  EXPECT_EQ(CWorld::GetObject(p_registered->GetID()), p_registered);
}

TEST(Registry, DestroyWorldEmptiesTheRegistryWithoutDestroying) {
  vivtest::InitNullWorld();
  Log().clear();
  std::vector<CSimObject*> objects = {new Noted<CSimObject>(), new Noted<CAgent>(),
                                      new Noted<CThing>()};
  for (CSimObject* p_object : objects) {
    p_object->SetActive(false);
    ASSERT_TRUE(p_object->Init());
  }
  CWorld::DestroyWorld();
  for (CSimObject* p_object : objects) EXPECT_EQ(CWorld::GetObject(p_object->GetID()), nullptr);
  EXPECT_TRUE(Log().empty());
  // The objects are still whole and still the script's.
  objects[1]->SetPos(1, 2, 3);
  EXPECT_EQ(objects[1]->GetX(), 1.0);
  // The world is gone by now, so the destructors have to cope with a registry that no longer lists
  // them.
  for (CSimObject* p_object : objects) delete p_object;
}

TEST(Registry, AnObjectDestroyedWhileRegisteredLeavesTheRegistry) {
  vivtest::InitNullWorld(true);
  auto* p_dropped = new CSimObject();
  CSimObject kept;
  CWorld::AddObject(p_dropped);
  CWorld::AddObject(&kept);
  const int n_id = p_dropped->GetID();
  // The delete bypasses RemoveObject, so it is the destructor that has to take the entry out.
  delete p_dropped;  // as a script's last reference going away
  EXPECT_EQ(CWorld::GetObject(n_id), nullptr);
  EXPECT_EQ(CWorld::GetObject(kept.GetID()), &kept);
  // The frame loop's walks no longer reach it.
  vivtest::AddStopper(3);
  // An entry left behind would be a dangling pointer for the loop to follow.
  CWorld::Run();
}
