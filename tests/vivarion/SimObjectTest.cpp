// Simulated objects and their agent and thing kinds: graphics, pose, the
// engine object they carry, activity and the hooks of Destroy.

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

// Puts a 2x2 image into the driver under a name and then asks CWorld for that name. The driver
// must know the texture first, since no file of that name is written here. The image is dropped
// because createImage leaves the caller holding a reference.
int AddMemoryTexture(const char* name) {
  irr::video::IVideoDriver* p_driver = CWorld::GetDriver();
  irr::video::IImage* p_image =
      p_driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(2, 2));
  p_driver->addTexture(name, p_image);
  p_image->drop();
  return CWorld::AddTexture(name);
}

// A mesh with two buffers, so the node has two materials.
int AddTwoMaterialMesh(const char* name) {
  // The mesh is extended before a scene node is made from it, because an Irrlicht node takes its
  // materials from the mesh buffers when it is given the mesh.
  irr::scene::SAnimatedMesh* p_animated = vivtest::MakeQuadMesh(name);
  irr::scene::SMesh* p_mesh = static_cast<irr::scene::SMesh*>(p_animated->getMesh(0));
  irr::scene::SMeshBuffer* p_second = new irr::scene::SMeshBuffer();
  // The second buffer gets its own copy of the vertices and indices, so both draw the same quad.
  p_second->Vertices = static_cast<irr::scene::SMeshBuffer*>(p_mesh->getMeshBuffer(0))->Vertices;
  p_second->Indices = static_cast<irr::scene::SMeshBuffer*>(p_mesh->getMeshBuffer(0))->Indices;
  p_mesh->addMeshBuffer(p_second);
  // The mesh took its own reference when the buffer was added; this gives up the one from new.
  p_second->drop();
  return CWorld::AddMesh(name);
}

}  // namespace

TEST(SimObjectGraphics, ColoursBecomeBytesOfMaterialAndVertices) {
  vivtest::InitNullWorld();
  struct Row {
    double r, g, b;
    irr::u32 ambient, specular;
  };
  // Each channel is multiplied by 255 and cut to an integer: 0.999 gives 254 (FE), 0.0039 gives 0,
  // and 2.0 gives 510, whose low byte is 254. Ambient and vertex colours carry an alpha of FF, the
  // specular colour an alpha of 0.
  const Row rows[] = {
      {1.0, 0.5, 0.0, 0xFFFF7F00, 0x00FF7F00},  // 0.5 * 255 truncates to 127
      {0.0, 0.0, 0.0, 0xFF000000, 0x00000000},
      {1.0, 1.0, 1.0, 0xFFFFFFFF, 0x00FFFFFF},
      {0.999, 0.0039, 0.2, 0xFFFE0033, 0x00FE0033},
      // Out of range: the integer's low eight bits (382 -> 126, -127 -> 129).
      {1.5, -0.5, 2.0, 0xFF7E81FE, 0x007E81FE},
  };
  int n_row = 0;
  for (const Row& row : rows) {
    // Each row has a mesh of its own, because the vertex colours are written into the mesh and
    // would otherwise carry over between rows.
    const std::string name = "quad" + std::to_string(n_row++);
    const int n_mesh = vivtest::AddQuadMesh(name.c_str());
    // Made with new and not deleted here, because a successful Init registers the object's pointer
    // with the world.
    CSimObject* p_object = new CSimObject();
    p_object->SetMesh(n_mesh);
    p_object->SetColor(row.r, row.g, row.b);
    ASSERT_TRUE(p_object->Init());
    const irr::video::SMaterial& material = p_object->GetNode()->getMaterial(0);
    EXPECT_EQ(material.AmbientColor.color, row.ambient) << name;
    EXPECT_EQ(material.SpecularColor.color, row.specular) << name;
    EXPECT_EQ(vivtest::FirstVertexColor(CWorld::GetMesh(n_mesh)->getMesh(0)).color,
              row.ambient)
        << name;
  }
}

// Two objects use one mesh. Init writes the colour into the mesh's vertices, so the second object
// repaints what the first one shows, while the material belongs to the node and keeps the first
// object's red.
TEST(SimObjectGraphics, TheSharedMeshShowsTheLastColour) {
  vivtest::InitNullWorld();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  CSimObject* p_red = new CSimObject();
  p_red->SetMesh(n_mesh);
  p_red->SetColor(1, 0, 0);
  ASSERT_TRUE(p_red->Init());
  CSimObject* p_blue = new CSimObject();
  p_blue->SetMesh(n_mesh);
  p_blue->SetColor(0, 0, 1);
  ASSERT_TRUE(p_blue->Init());
  EXPECT_EQ(vivtest::FirstVertexColor(CWorld::GetMesh(n_mesh)->getMesh(0)).color, 0xFF0000FFu);
  EXPECT_EQ(p_red->GetNode()->getMaterial(0).AmbientColor.color, 0xFFFF0000u);
}

// Frame 1 is coloured when the mesh has it; a mesh of one frame has only 0.
TEST(SimObjectGraphics, VertexColoursGoToFrameOneOrTheLastFrame) {
  vivtest::InitNullWorld();
  struct Row {
    int n_frames;
    int n_coloured;
  };
  // A mesh of one frame is coloured at frame 0, one of three frames at frame 1 only; the other
  // frames must stay white.
  for (const Row& row : {Row{1, 0}, Row{3, 1}}) {
    const std::string name = "frames" + std::to_string(row.n_frames);
    const int n_mesh = vivtest::AddQuadMesh(name.c_str(), row.n_frames);
    CSimObject* p_object = new CSimObject();
    p_object->SetMesh(n_mesh);
    p_object->SetColor(0, 1, 0);
    ASSERT_TRUE(p_object->Init());
    irr::scene::IAnimatedMesh* p_mesh = CWorld::GetMesh(n_mesh);
    for (int frame = 0; frame < row.n_frames; ++frame)
      EXPECT_EQ(vivtest::FirstVertexColor(p_mesh->getMesh(frame)).color,
                frame == row.n_coloured ? 0xFF00FF00u : 0xFFFFFFFFu)
          << name << " frame " << frame;
  }
}

// Covers what Init hands to the node and, just as much, what it does not: the rotation set before
// Init is kept by the object but not applied to the node.
TEST(SimObjectGraphics, TheNodeTakesPositionScaleIdentifierTextureAndLighting) {
  vivtest::InitNullWorld();
  // Two materials show that texture and lighting reach each of them and not just the first.
  const int n_mesh = AddTwoMaterialMesh("two");
  const int n_texture = AddMemoryTexture("texture");
  CSimObject* p_object = new CSimObject();
  p_object->SetMesh(n_mesh);
  p_object->SetTexture(n_texture);
  p_object->SetPos(1.5, -2, 3);
  p_object->SetScale(2, 3, 4);
  p_object->SetRotation(0, 90, 0);
  ASSERT_TRUE(p_object->Init());
  irr::scene::IAnimatedMeshSceneNode* p_node = p_object->GetNode();
  ASSERT_NE(p_node, nullptr);
  EXPECT_EQ(p_node->getPosition(), irr::core::vector3df(1.5f, -2, 3));
  EXPECT_EQ(p_node->getScale(), irr::core::vector3df(2, 3, 4));
  EXPECT_EQ(p_node->getID(), p_object->GetID());
  // The stored rotation waits for the next SetRotation.
  EXPECT_EQ(p_node->getRotation(), irr::core::vector3df(0, 0, 0));
  EXPECT_EQ(p_object->GetRotationY(), 90.0);
  ASSERT_EQ(p_node->getMaterialCount(), 2u);
  for (irr::u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(p_node->getMaterial(i).getTexture(0), CWorld::GetTexture(n_texture));
    EXPECT_TRUE(p_node->getMaterial(i).Lighting);
  }
  // The node carries the object's identifier, so the scene manager and CWorld both find their side
  // of the object by the same number.
  EXPECT_EQ(CWorld::GetSceneManager()->getSceneNodeFromId(p_object->GetID()), p_node);
  EXPECT_TRUE(p_object->IsInitialized());
  EXPECT_EQ(CWorld::GetObject(p_object->GetID()), p_object);
  // With the node in place, a new rotation goes straight to it.
  p_object->SetRotation(10, 20, 30);
  EXPECT_EQ(p_node->getRotation(), irr::core::vector3df(10, 20, 30));
}

TEST(SimObjectGraphics, LightingSwitchesExistingAndLaterNodes) {
  vivtest::InitNullWorld();
  const int n_mesh = AddTwoMaterialMesh("two");
  CSimObject* p_before = new CSimObject();
  p_before->SetMesh(n_mesh);
  ASSERT_TRUE(p_before->Init());
  // An inactive object is registered without a node, so switching the lighting has to pass over
  // objects that have none.
  CSimObject* p_nodeless = new CSimObject();
  p_nodeless->SetActive(false);
  ASSERT_TRUE(p_nodeless->Init());
  CWorld::SetLighting(false);
  for (irr::u32 i = 0; i < p_before->GetNode()->getMaterialCount(); ++i)
    EXPECT_FALSE(p_before->GetNode()->getMaterial(i).Lighting);
  // Initialised while lighting is off, so the world's setting must be applied to new nodes as well
  // as pushed to the old ones.
  CSimObject* p_after = new CSimObject();
  p_after->SetMesh(n_mesh);
  ASSERT_TRUE(p_after->Init());
  for (irr::u32 i = 0; i < p_after->GetNode()->getMaterialCount(); ++i)
    EXPECT_FALSE(p_after->GetNode()->getMaterial(i).Lighting);
  CWorld::SetLighting(true);
  EXPECT_TRUE(p_after->GetNode()->getMaterial(1).Lighting);
}

// A failed Init must leave no trace in either world, CWorld or the engine's. That is why the test
// still deletes the agent itself.
TEST(SimObjectGraphics, NoMeshOrNoNodeMeansNoRegistration) {
  vivtest::InitNullWorld();
  CAgent* p_agent = new CAgent();
  EXPECT_FALSE(p_agent->Init());
  EXPECT_FALSE(p_agent->IsInitialized());
  EXPECT_EQ(CWorld::GetObject(p_agent->GetID()), nullptr);
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(p_agent->GetID()), nullptr);
  // Never registered, so it can live on the stack. The calls that need a node must do nothing when
  // creating the graphics has failed.
  CSimObject object;
  object.SetMesh(5);  // an index the list does not hold
  EXPECT_FALSE(object.CreateGraphics());
  object.SetFrameLoop(0, 3);  // without a node: nothing
  object.DrawBoundingBox();
  delete p_agent;
}

TEST(SimObjectGraphics, FrameLoopAndBoundingBoxUseTheNode) {
  vivtest::InitNullWorld();
  // Four frames, numbered 0 to 3, so the loop from 1 to 3 is in range.
  const int n_mesh = vivtest::AddQuadMesh("frames", 4);
  CSimObject* p_object = new CSimObject();
  p_object->SetMesh(n_mesh);
  ASSERT_TRUE(p_object->Init());
  p_object->SetFrameLoop(1, 3);
  EXPECT_EQ(p_object->GetNode()->getStartFrame(), 1);
  EXPECT_EQ(p_object->GetNode()->getEndFrame(), 3);
  CWorld::SetDrawBoundingBox(true);
  CWorld::TestSeam::SetWindowActive(true);
  // The stopper is added before Run, which takes over control from here. No expectation follows:
  // the test passes if the drawing gets through and Run returns.
  vivtest::AddStopper(1);
  CWorld::Run();  // draws the box's lines through the null driver
}

// Three places hold the pose: the object, its engine object and its scene node. Turning the
// drawing off freezes only the node, so the simulation still sees each move.
TEST(SimObjectPose, SetPosAndSetRotationMoveTheNodeWhileGraphicsAreDrawn) {
  vivtest::InitNullWorld();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  CThing* p_thing = new CThing();
  p_thing->SetMesh(n_mesh);
  ASSERT_TRUE(p_thing->Init());
  CWorld::SetDrawGraphics(false);
  p_thing->SetPos(4, 5, 6);
  p_thing->SetRotation(0, 45, 0);
  EXPECT_EQ(p_thing->GetNode()->getPosition(), irr::core::vector3df(0, 0, 0));
  EXPECT_EQ(p_thing->GetNode()->getRotation(), irr::core::vector3df(0, 0, 0));
  EXPECT_EQ(p_thing->GetX(), 4.0);
  EXPECT_EQ(p_thing->GetRotationY(), 45.0);
  EXPECT_EQ(p_thing->GetQVThing()->GetX(), 4.0f);  // the engine object moves all the same
  EXPECT_EQ(p_thing->GetQVThing()->GetYrot(), 45.0f);
  // The node is checked after a further SetPos, not straight after the switch; nothing here shows
  // that it catches up by itself.
  CWorld::SetDrawGraphics(true);
  p_thing->SetPos(7, 8, 9);
  EXPECT_EQ(p_thing->GetNode()->getPosition(), irr::core::vector3df(7, 8, 9));
}

// Neither object is initialised, so there is no node and no registration; the engine object exists
// from construction and follows the pose all the same.
TEST(SimObjectPose, KindsCopyPoseIntoTheEngineObjectAsFloats) {
  vivtest::InitNullWorld();
  CAgent agent;
  CThing thing;
  // The calls go through base pointers, so they must reach the code of each kind. The engine
  // objects below have to stand in the same order.
  CSimObject* kinds[] = {&agent, &thing};
  quarvel::QVObject* engine[] = {agent.GetQVAgent(), thing.GetQVThing()};
  for (int i = 0; i < 2; ++i) {
    kinds[i]->SetPos(0.1, -2.5, 1e10);
    kinds[i]->SetRotation(0.3, 90.7, -45);
    EXPECT_EQ(engine[i]->GetX(), 0.1f);
    EXPECT_EQ(engine[i]->GetY(), -2.5f);
    EXPECT_EQ(engine[i]->GetZ(), 1e10f);
    EXPECT_EQ(engine[i]->GetXrot(), 0.3f);
    EXPECT_EQ(engine[i]->GetYrot(), 90.7f);
    EXPECT_EQ(engine[i]->GetZrot(), -45.0f);
    // 0.1f widened to double differs from 0.1, so this would fail if the object kept its pose as a
    // float.
    EXPECT_EQ(kinds[i]->GetX(), 0.1);  // the object keeps the double
  }
}

// Building an agent and giving it a mesh registers nothing; Init does. A second Init also succeeds
// but must keep the first node, which the count of animated mesh nodes in the scene confirms.
TEST(SimObjectKinds, InitRegistersBothSidesOnce) {
  vivtest::InitNullWorld();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  CAgent* p_agent = new CAgent();
  p_agent->SetMesh(n_mesh);
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(p_agent->GetID()), nullptr);
  ASSERT_TRUE(p_agent->Init());
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(p_agent->GetID()), p_agent->GetQVAgent());
  irr::scene::IAnimatedMeshSceneNode* p_node = p_agent->GetNode();
  ASSERT_TRUE(p_agent->Init());  // only repeats the engine registration
  EXPECT_EQ(p_agent->GetNode(), p_node);
  irr::core::array<irr::scene::ISceneNode*> nodes;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_ANIMATED_MESH, nodes);
  EXPECT_EQ(nodes.size(), 1u);
}

TEST(SimObjectKinds, AnInactiveObjectIsRegisteredWithoutGraphics) {
  vivtest::InitNullWorld();
  CThing* p_thing = new CThing();  // no mesh either
  // Set before Init, which therefore succeeds without a mesh, where an active object would fail.
  // The flag reaches the engine object at once, before it is registered.
  p_thing->SetActive(false);
  EXPECT_FALSE(p_thing->GetQVThing()->IsActive());
  ASSERT_TRUE(p_thing->Init());
  EXPECT_EQ(p_thing->GetNode(), nullptr);
  EXPECT_EQ(CWorld::GetObject(p_thing->GetID()), p_thing);
  p_thing->SetActive(true);
  EXPECT_TRUE(p_thing->IsActive());
  EXPECT_TRUE(p_thing->GetQVThing()->IsActive());
  CSimObject plain;
  plain.SetActive(false);  // no engine object: only its own flag
  EXPECT_FALSE(plain.IsActive());
}

// Needs no world or graphics. The name is passed on to the engine agent, while death is a flag of
// the agent itself. Reproduce has no expectation beyond returning, and the agent is still usable
// after it.
TEST(SimObjectKinds, AgentNameDeathAndReproduce) {
  CAgent agent;
  agent.SetName("scout");
  EXPECT_EQ(agent.GetQVAgent()->GetName(), "scout");
  EXPECT_FALSE(agent.IsDead());
  agent.Reproduce();
  agent.Die();
  EXPECT_TRUE(agent.IsDead());
  EXPECT_FALSE(agent.GetQVAgent()->IsDead());  // the engine agent's own flag stays
}

// However its engine object ends (the engine step sweeping a dead agent that
// a script registered by hand, a removal, a plain delete), the kind stops
// reaching it: no engine object, an agent counts as dead, and its own end
// touches nothing freed.
TEST(SimObjectKinds, AnEngineObjectEndedElsewhereIsNeverReachedAgain) {
  enum class End { kSweptAfterHandRegistration, kRemovedFromTheEngineWorld, kDeleted };
  quarvel::QVWorld* p_world = quarvel::QVWorld::GetInstance();
  // Each way of ending gets a fresh agent and thing, since the engine objects do not survive the
  // round.
  for (End end : {End::kSweptAfterHandRegistration, End::kRemovedFromTheEngineWorld, End::kDeleted}) {
    auto* p_agent = new CAgent();
    auto* p_thing = new CThing();
    // The engine pointers are saved first, because the getters answer null once the engine object
    // has ended.
    quarvel::QVAgent* p_engine_agent = p_agent->GetQVAgent();
    quarvel::QVThing* p_engine_thing = p_thing->GetQVThing();
    switch (end) {
      case End::kSweptAfterHandRegistration:
        p_engine_agent->Init();  // not through the kind's Init
        p_engine_thing->Init();
        p_engine_agent->Die();
        p_world->ProcessAgents();
        // ProcessAgents sweeps only the dead agent, so the thing is removed by its identifier.
        p_world->RemoveObject(p_thing->GetID());
        break;
      case End::kRemovedFromTheEngineWorld:
        p_world->RegisterAgent(p_engine_agent);
        p_world->RegisterThing(p_engine_thing);
        p_world->RemoveObject(p_agent->GetID());
        p_world->RemoveObject(p_thing->GetID());
        break;
      case End::kDeleted:
        // The plain delete comes without any registration, so the kind must learn of it from the
        // engine object's own end and not from the engine world.
        delete p_engine_agent;
        delete p_engine_thing;
        break;
    }
    const int n_case = static_cast<int>(end);
    EXPECT_EQ(p_agent->GetQVAgent(), nullptr) << "case " << n_case;
    EXPECT_EQ(p_thing->GetQVThing(), nullptr) << "case " << n_case;
    // Die was never called on the agent itself; losing the engine agent is enough to make it count
    // as dead.
    EXPECT_TRUE(p_agent->IsDead()) << "case " << n_case;
    // Calls that normally pass a value on to the engine object must cope with having none, and the
    // deletes below must not free it a second time.
    p_agent->SetPos(1, 2, 3);  // the pose goes nowhere
    p_agent->SetName("gone");
    delete p_agent;
    delete p_thing;
  }
}

namespace {

// The log lives as long as the process and is not cleared, so entries of a later watcher would
// follow those of an earlier one.
std::vector<std::string>& DestroyLog() {
  static std::vector<std::string> log;
  return log;
}

// Records the order of the hooks together with the number of labels still in the scene, which
// shows whether the labels went before or after each hook.
class DestroyWatcher : public CAgent {
 public:
  void OnDelete() override {
    DestroyLog().push_back("OnDelete labels=" + std::to_string(vivtest::CountTextNodes()));
  }
  void RemoveGraphics() override {
    // Logged before the base call, so the count is the state on entry. The base call is still
    // needed, as it is what takes the node away.
    DestroyLog().push_back("RemoveGraphics labels=" + std::to_string(vivtest::CountTextNodes()));
    CAgent::RemoveGraphics();
  }
};

}  // namespace

TEST(SimObjectKinds, DestroyCallsOnDeleteThenDropsLabelsThenGraphics) {
  vivtest::InitNullWorld();
  vivtest::UseRecordingFont();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  DestroyWatcher* p_agent = new DestroyWatcher();
  p_agent->SetMesh(n_mesh);
  ASSERT_TRUE(p_agent->Init());
  // One label makes the counts tell the steps apart: it is still there in OnDelete (1) and gone by
  // RemoveGraphics (0).
  p_agent->AddFeatureLabel("energy");
  p_agent->Destroy();
  // Compared before RemoveObject, so whatever that call sets off cannot add to the list.
  EXPECT_EQ(DestroyLog(),
            (std::vector<std::string>{"OnDelete labels=1", "RemoveGraphics labels=0"}));
  // Destroy ends the graphics but not the object, which can still be asked for its node; taking it
  // out of the world is a separate, last step.
  EXPECT_EQ(p_agent->GetNode(), nullptr);
  CWorld::RemoveObject(p_agent);
}
