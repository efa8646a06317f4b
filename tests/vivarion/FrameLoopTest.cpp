// The frame loop: order of a pass, walks, the dead sweep, caption, elapsed
// time, information panel and feature labels, on the null driver.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CAgent.h"
#include "CSimObject.h"
#include "CThing.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVSchedule.h"
#include "quarvel/QVWorld.h"

namespace {

// One log shared by all the tests here, since the hooks have no other way to reach it. Each test
// that reads it clears it first.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Logs its hooks as "<hook> <id>"; an optional callback runs in its update.
template <typename Base>
class Logged : public Base {
 public:
  std::function<void()> on_update;
  std::function<void()> on_delete;
  void OnBeforeRender() override {
    Log().push_back("before " + std::to_string(this->GetID()));
    // The base hook still runs, because it does work the tests rely on, such as handling feature
    // labels. The update and delete hooks below do not call theirs.
    Base::OnBeforeRender();
  }
  void OnObjectUpdate() override {
    Log().push_back("update " + std::to_string(this->GetID()));
    // The callback may remove this very object from the world, so it comes last and nothing of the
    // object is used after it.
    if (on_update) on_update();
  }
  void OnDelete() override {
    Log().push_back("delete " + std::to_string(this->GetID()));
    if (on_delete) on_delete();
  }
};

// Creates an object and hands it to the world through Init; tests do not delete it themselves.
// Switching it inactive first lets it register without a mesh.
template <typename Base>
Logged<Base>* AddLogged() {
  auto* p_object = new Logged<Base>();
  p_object->SetActive(false);  // registered without graphics
  EXPECT_TRUE(p_object->Init());
  return p_object;
}

class LoggedSchedule : public quarvel::QVSchedule {
 public:
  // Due from time 0 with a repeat of 1. The world's clock gains 1 in each pass, so this runs once
  // per pass.
  LoggedSchedule() : QVSchedule(0.0, 1.0) {}
  void Execute() override { Log().push_back("schedule"); }
};

std::string Id(const CSimObject* p_object) { return std::to_string(p_object->GetID()); }

// Feature labels are drawn centred and panel lines are not, which is how the two are told apart in
// the font's record.
std::vector<std::wstring> PanelLines(const vivtest::RecordingFont& font) {
  std::vector<std::wstring> lines;
  for (const vivtest::DrawnText& drawn : font.drawn)
    if (!drawn.hcenter) lines.push_back(drawn.text);
  return lines;
}

}  // namespace

TEST(FrameLoop, StopBeforeRunTearsDownWithoutAPass) {
  vivtest::InitNullWorld();
  // With an active window a pass would log a "before" line as well as an update, so an empty log
  // rules out both.
  CWorld::TestSeam::SetWindowActive(true);
  Log().clear();
  auto* p_object = AddLogged<CSimObject>();
  CWorld::Stop();
  CWorld::Run();
  // A stop requested before Run is remembered, and the tear-down that follows empties the registry
  // without calling OnDelete.
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(CWorld::GetObject(p_object->GetID()), nullptr);
  EXPECT_EQ(CWorld::GetTime(), 0.0);
}

// Engine step, then the drawn frame's hooks, then the updates, then the
// sweep; a stop takes effect at the end of the pass.
TEST(FrameLoop, APassRunsItsStepsInOrder) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  Log().clear();
  (new LoggedSchedule())->Register();
  auto* p_first = AddLogged<CSimObject>();
  auto* p_agent = AddLogged<CAgent>();
  int n_pass = 0;
  p_agent->on_update = [&] {
    // The first pass changes nothing; in the second the agent dies and asks for the stop, and the
    // rest of that pass still has to run.
    if (++n_pass == 2) {
      p_agent->Die();
      EXPECT_TRUE(p_agent->IsDead());
      EXPECT_EQ(CWorld::GetObject(p_agent->GetID()), p_agent);  // until the sweep
      CWorld::Stop();
    }
  };
  const std::string a = Id(p_first), b = Id(p_agent);
  CWorld::Run();
  // Both passes log the same five entries. The dead agent then adds its "delete" line from the
  // sweep, while the living object adds none, since the tear-down does not call that hook.
  const std::vector<std::string> expected = {
      "schedule", "before " + a, "before " + b, "update " + a, "update " + b,
      "schedule", "before " + a, "before " + b, "update " + a, "update " + b,
      "delete " + b};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(CWorld::GetTime(), 2.0);
}

TEST(FrameLoop, AnInactiveWindowDrawsNothingButTheWorldGoesOn) {
  vivtest::InitNullWorld();
  Log().clear();
  auto* p_object = AddLogged<CSimObject>();
  vivtest::AddStopper(3);
  CWorld::Run();
  const std::string a = Id(p_object);
  // The window was not made active, so there are no "before" lines, but each of the three passes
  // still updates the object.
  EXPECT_EQ(Log(), (std::vector<std::string>{"update " + a, "update " + a, "update " + a}));
  EXPECT_EQ(CWorld::GetTime(), 3.0);
  // The bracketed renderer name and the frame rate are added by drawing, which did not happen
  // here.
  EXPECT_EQ(CWorld::TestSeam::GetCaption(), L"Quarvel Vivarion");
}

TEST(FrameLoop, TheCaptionShowsRendererAndFrameRateOnceDrawn) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  std::wstring str_during_first_pass;
  vivtest::AddStopper(2, [&](int n_pass) {
    // The update comes after the drawing within a pass, so the first pass already sees the full
    // caption.
    if (n_pass == 1) str_during_first_pass = CWorld::TestSeam::GetCaption();
  });
  CWorld::Run();
  const std::wstring str_expected = std::wstring(L"Quarvel Vivarion [") +
                                    CWorld::GetDriver()->getName() + L"] FPS:" +
                                    std::to_wstring(CWorld::GetDriver()->getFPS());
  // Both captions are compared with one string built after the run, so the frame rate has to read
  // the same in the first pass as at the end.
  EXPECT_EQ(str_during_first_pass, str_expected);
  EXPECT_EQ(CWorld::TestSeam::GetCaption(), str_expected);
}

TEST(FrameLoop, ElapsedTimeIsTheTimersDifferenceInSeconds) {
  vivtest::InitNullWorld();
  irr::ITimer* p_timer = CWorld::TestSeam::GetDevice()->getTimer();
  // The timer is frozen and moved by hand, which makes the elapsed times independent of the
  // machine's speed.
  p_timer->stop();
  p_timer->setTime(1000);
  std::vector<double> elapsed;
  vivtest::AddStopper(3, [&](int) {
    elapsed.push_back(CWorld::GetElapsedTime());
    // These 16 milliseconds are added during one pass and therefore show up as the elapsed time of
    // the next.
    p_timer->setTime(p_timer->getTime() + 16);
  });
  CWorld::Run();
  ASSERT_EQ(elapsed.size(), 3u);
  // The timer already stands at 1000, yet the first pass reports 0, so the time is measured from
  // an earlier reading and not from the timer's zero. Then 1016 - 1000 gives 0.016 seconds.
  EXPECT_EQ(elapsed[0], 0.0);
  EXPECT_DOUBLE_EQ(elapsed[1], 0.016);
  EXPECT_DOUBLE_EQ(elapsed[2], 0.016);
}

// Objects added behind the running one are visited by the same walk;
// removed ones are never reached, the running one included.
TEST(FrameLoop, WalksSurviveHooksThatAddAndRemoveObjects) {
  vivtest::InitNullWorld();
  Log().clear();
  auto* p_adder = AddLogged<CSimObject>();
  auto* p_remover = AddLogged<CSimObject>();
  auto* p_removed = AddLogged<CSimObject>();
  auto* p_self_remover = AddLogged<CThing>();
  auto* p_last = AddLogged<CSimObject>();
  Logged<CSimObject>* p_added = nullptr;
  // These identifiers are saved now because the two objects are removed during the walk, before
  // the expected lines are built.
  const int n_removed = p_removed->GetID();
  const int n_self = p_self_remover->GetID();
  p_adder->on_update = [&] {
    // The guard keeps a further pass from adding another object.
    if (!p_added) p_added = AddLogged<CSimObject>();
  };
  p_remover->on_update = [&] {
    if (CWorld::GetObject(n_removed)) CWorld::RemoveObject(n_removed);
  };
  p_self_remover->on_update = [&] { CWorld::RemoveObject(n_self); };
  // The stop is requested while the added object is still waiting behind this one, which shows
  // that a stop does not cut the walk short.
  p_last->on_update = [] { CWorld::Stop(); };
  CWorld::Run();
  ASSERT_NE(p_added, nullptr);
  // The "delete" line of the removed object falls inside the remover's update, and no update of it
  // follows. The added object has the highest identifier and so comes last, though it was created
  // during the first update.
  const std::vector<std::string> expected = {
      "update " + Id(p_adder),       "update " + Id(p_remover),
      "delete " + std::to_string(n_removed),
      "update " + std::to_string(n_self), "delete " + std::to_string(n_self),
      "update " + Id(p_last),        "update " + Id(p_added)};
  EXPECT_EQ(Log(), expected);
}

TEST(FrameLoop, TheSweepRemovesEveryDeadAgentInAscendingOrder) {
  vivtest::InitNullWorld();
  Log().clear();
  std::vector<Logged<CAgent>*> agents = {AddLogged<CAgent>(), AddLogged<CAgent>(),
                                         AddLogged<CAgent>()};
  auto* p_thing = AddLogged<CThing>();
  auto* p_plain = AddLogged<CSimObject>();
  auto* p_alive = AddLogged<CAgent>();
  for (auto* p_agent : agents) p_agent->Die();
  // A hook during the sweep that removes a later dead agent itself.
  const int n_third = agents[2]->GetID();
  // When the sweep destroys the first agent, this hook takes the third away as well. A sweep
  // working from a list made beforehand has to cope with an entry that is already gone.
  agents[0]->on_delete = [n_third] { CWorld::RemoveObject(n_third); };
  std::vector<int> ids;
  for (auto* p_agent : agents) ids.push_back(p_agent->GetID());
  vivtest::AddStopper(1);
  Log().clear();
  CWorld::TestSeam::SetWindowActive(false);

  // One pass; the sweep runs before the tear-down empties the registry.
  std::vector<std::string> sweep;
  // This is the last logged object of the walk and its own "update" line is written before the
  // callback runs, so clearing here leaves just what the sweep logs.
  p_alive->on_update = [] { Log().clear(); };
  CWorld::Run();
  sweep = Log();
  // The first agent's hook removes the third before the sweep moves on, hence first, third,
  // second.
  const std::vector<std::string> expected = {"delete " + std::to_string(ids[0]),
                                             "delete " + std::to_string(ids[2]),
                                             "delete " + std::to_string(ids[1])};
  EXPECT_EQ(sweep, expected);
  for (int n_id : ids) EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(n_id), nullptr);
  // The engine's registry is separate from that of CWorld: after the run it still holds the thing
  // and the living agent, while the swept agents have left it.
  EXPECT_NE(quarvel::QVWorld::GetInstance()->GetObject(p_thing->GetID()), nullptr);
  EXPECT_NE(quarvel::QVWorld::GetInstance()->GetObject(p_alive->GetID()), nullptr);
  (void)p_plain;
}

// An engine agent that died through its own Die is destroyed by the next
// engine step; its world-runner agent never reaches it and is swept.
TEST(FrameLoop, AnAgentWhoseEngineAgentWasDestroyedIsSwept) {
  vivtest::InitNullWorld();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  vivtest::UseRecordingFont();
  Log().clear();
  auto* p_agent = new Logged<CAgent>();
  // A mesh gives the agent a node, so the position, rotation and label calls below have graphics
  // to work on.
  p_agent->SetMesh(n_mesh);
  ASSERT_TRUE(p_agent->Init());
  p_agent->GetQVAgent()->CreateFeatureNumber("energy", 1.0);
  p_agent->AddFeatureLabel("energy");
  const int n_id = p_agent->GetID();
  CWorld::TestSeam::SetWindowActive(true);
  bool b_engine_gone_seen = false;
  vivtest::AddStopper(2, [&](int n_pass) {
    if (n_pass == 1) {
      // This kills the engine's agent alone; Die of the CAgent is never called in this test.
      p_agent->GetQVAgent()->Die();
      return;
    }
    // Pass 2: the engine step destroyed the engine agent.
    EXPECT_EQ(CWorld::GetObject(n_id), p_agent);
    EXPECT_EQ(p_agent->GetQVAgent(), nullptr);
    EXPECT_EQ(p_agent->GetQVObject(), nullptr);
    // Each of these calls meets a null engine agent and has to cope with it.
    p_agent->SetPos(1, 2, 3);
    p_agent->SetRotation(0, 90, 0);
    p_agent->SetActive(false);
    p_agent->SetActive(true);
    p_agent->SetName("gone");
    p_agent->OnBeforeRender();
    // The agent counts as dead because its engine agent is gone, and that is what lets the sweep
    // of this pass find it.
    b_engine_gone_seen = p_agent->IsDead();
  });
  // The stopper's update runs after the agent's: the agent's own hooks of
  // pass 2 (labels in OnBeforeRender) already met the destroyed engine agent.
  CWorld::Run();
  EXPECT_TRUE(b_engine_gone_seen);
  EXPECT_EQ(Log().back(), "delete " + std::to_string(n_id));
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(n_id), nullptr);
}

TEST(FrameLoop, ThePanelDrawsItsFiveLines) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  vivtest::RecordingFont* p_font = vivtest::UseRecordingFont();
  CWorld::SetDrawInfo(true);
  CWorld::SetAverageEnergy(2.5);
  CWorld::SetAverageReproductions(-0.125);
  vivtest::AddStopper(3, [&](int n_pass) {
    // The panel is drawn before the updates, so clearing in passes 1 and 2 leaves exactly the
    // lines of pass 3.
    if (n_pass < 3) p_font->drawn.clear();
  });
  CWorld::Run();
  ASSERT_EQ(p_font->drawn.size(), 5u);
  struct Row {
    const wchar_t* text;
    irr::core::rect<irr::s32> position;
    irr::u32 color;
  };
  // Values are written with four decimals: the third pass shows time 3.0000, and -0.125 becomes
  // -0.1250. Each rectangle lists left, top, right and bottom.
  const Row rows[] = {
      {L"Quarvel - Driftlings World", {10, 10, 300, 30}, 0xFFFFFFFF},
      {L"(use arrow keys and mouse to navigate world)", {10, 30, 300, 50}, 0xFFFFFFFF},
      {L"Time: 3.0000", {10, 50, 300, 70}, 0xFF32FFFF},
      {L"Average energy collected per agent: 2.5000", {10, 70, 300, 90}, 0xFFFF3232},
      {L"Average reproductions per agent: -0.1250", {10, 90, 300, 1100}, 0xFF32FF32}};
  for (size_t i = 0; i < 5; ++i) {
    const vivtest::DrawnText& drawn = p_font->drawn[i];
    EXPECT_EQ(drawn.text, rows[i].text) << "line " << i + 1;
    EXPECT_EQ(drawn.position, rows[i].position) << "line " << i + 1;
    EXPECT_EQ(drawn.color.color, rows[i].color) << "line " << i + 1;
    EXPECT_FALSE(drawn.hcenter);
    EXPECT_FALSE(drawn.vcenter);
  }
}

TEST(FrameLoop, ThePanelIsSkippedWhenOffOrWithoutAFont) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  CWorld::SetDrawInfo(true);  // no font loaded: nothing to write with
  vivtest::RecordingFont* p_font = nullptr;
  vivtest::AddStopper(2, [&](int n_pass) {
    if (n_pass == 1) {
      // The font arrives in the same update that turns the panel off, so no frame has both: pass 1
      // is drawn without a font, pass 2 without the panel.
      p_font = vivtest::UseRecordingFont();
      CWorld::SetDrawInfo(false);
    }
  });
  CWorld::Run();
  ASSERT_NE(p_font, nullptr);
  EXPECT_TRUE(PanelLines(*p_font).empty());
}

TEST(FeatureLabels, ShowNameAndValueAfterADrawnFrame) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  vivtest::RecordingFont* p_font = vivtest::UseRecordingFont();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  CAgent* p_agent = new CAgent();
  p_agent->SetMesh(n_mesh);
  p_agent->SetPos(0, 0, 50);  // in front of the camera
  ASSERT_TRUE(p_agent->Init());
  p_agent->GetQVAgent()->CreateFeatureNumber("energy", 3.0);
  p_agent->GetQVAgent()->CreateFeatureBoolean("hungry", false);
  p_agent->AddFeatureLabel("energy");
  p_agent->AddFeatureLabel("hungry");
  // No feature of this name exists; the label is drawn all the same, with empty text.
  p_agent->AddFeatureLabel("missing");
  vivtest::AddStopper(1);
  CWorld::Run();
  std::vector<std::wstring> labels;
  for (const vivtest::DrawnText& drawn : p_font->drawn)
    if (drawn.hcenter) labels.push_back(drawn.text);
  // Sorting makes the comparison independent of the order in which the scene draws its nodes, and
  // puts the empty text first.
  std::sort(labels.begin(), labels.end());
  // Labels write numbers with two decimals, unlike the panel's four, and booleans as words.
  EXPECT_EQ(labels, (std::vector<std::wstring>{L"", L"energy: 3.00", L"hungry: false"}));
  for (const vivtest::DrawnText& drawn : p_font->drawn)
    if (drawn.hcenter) {
      EXPECT_EQ(drawn.color.color, 0x64FDFB3Au);
    }
}

TEST(FeatureLabels, SwitchingThemOffAndOnKeepsOneNodePerName) {
  vivtest::InitNullWorld();
  vivtest::UseRecordingFont();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  CThing* p_thing = new CThing();
  p_thing->SetMesh(n_mesh);
  ASSERT_TRUE(p_thing->Init());
  p_thing->AddFeatureLabel("a");
  p_thing->AddFeatureLabel("b");
  p_thing->AddFeatureLabel("a");  // replaces the first label of that name
  EXPECT_EQ(vivtest::CountTextNodes(), 2u);
  CWorld::SetDrawFeatureLabels(false);
  EXPECT_EQ(vivtest::CountTextNodes(), 0u);
  p_thing->AddFeatureLabel("c");  // labels off: the name only
  EXPECT_EQ(vivtest::CountTextNodes(), 0u);
  CWorld::SetDrawFeatureLabels(true);
  // The names were kept while labels were off, so a, b and the c added meanwhile each get a node.
  EXPECT_EQ(vivtest::CountTextNodes(), 3u);
  CWorld::SetDrawFeatureLabels(true);
  // Switching on what is already on must not add a second set of nodes.
  EXPECT_EQ(vivtest::CountTextNodes(), 3u);
  irr::core::array<irr::scene::ISceneNode*> nodes;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_TEXT, nodes);
  // As children of the object's node the labels move with it, and they are freed together with it.
  for (irr::u32 i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->getParent(), p_thing->GetNode());
}

// The node's removal frees the labels hung on it; the object forgets them
// and can label itself again.
TEST(FeatureLabels, RemovingTheNodeLeavesNoDanglingLabels) {
  vivtest::InitNullWorld();
  vivtest::UseRecordingFont();
  const int n_mesh = vivtest::AddQuadMesh("quad");
  CThing* p_thing = new CThing();
  p_thing->SetMesh(n_mesh);
  ASSERT_TRUE(p_thing->Init());
  p_thing->AddFeatureLabel("a");
  p_thing->AddFeatureLabel("b");
  p_thing->RemoveGraphics();
  EXPECT_EQ(p_thing->GetNode(), nullptr);
  EXPECT_EQ(vivtest::CountTextNodes(), 0u);
  // Both this call and the next would touch freed nodes if the object still held pointers to its
  // old labels.
  p_thing->OnBeforeRender();
  p_thing->RemoveFeatureLabels();
  // Removing the labels drops their nodes but keeps the names, so both can be created again from
  // them.
  p_thing->CreateFeatureLabels();
  EXPECT_EQ(vivtest::CountTextNodes(), 2u);  // now on the scene root
  CWorld::RemoveObject(p_thing);
  // Labels on the scene root have no object node that would take them along, so the object's
  // removal has to free them itself.
  EXPECT_EQ(vivtest::CountTextNodes(), 0u);
}
