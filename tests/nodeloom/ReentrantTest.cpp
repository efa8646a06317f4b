// A component, perception or action that replaces, deletes or rebuilds the
// brain or grid calling it: the operation finishes on what it started with,
// or stops when its own object is deleted by others, and what the brain or
// grid owned is destroyed only once the operation has ended.

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "NodeloomFixtures.h"
#include "quarvel/nodeloom/QVNLBusyScope.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNodeloom.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;
using nodeloom_test::ActionLog;
using nodeloom_test::NewActionComponent;
using nodeloom_test::NewPerceptionComponent;
using nodeloom_test::OutputCapture;
using nodeloom_test::TestAction;
using nodeloom_test::TestAgent;
using nodeloom_test::TestParamPerception;

namespace {

// What happened, in order: calls of the hooks and ends of objects.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// A negation component that runs the test's hook in its operations, once
// each unless told otherwise, logs its Compute and tells its end.
class Hook : public QVNLComponentNot {
 public:
  explicit Hook(std::string name) : m_strName(std::move(name)) {}
  ~Hook() override { Events().push_back("end " + m_strName); }

  QVNLAction* Compute() override {
    Events().push_back("compute " + m_strName);
    Run(on_compute);
    return QVNLComponentNot::Compute();
  }
  void AddInput(float f_input, bool b_aggregation) override {
    Run(on_input);
    QVNLComponentNot::AddInput(f_input, b_aggregation);
  }
  INLComponent* Clone(int) override {
    Events().push_back("clone " + m_strName);
    Run(on_clone);
    return new Hook(m_strName + "'");
  }
  std::string HumanReadable() override {
    Run(on_label);
    return m_strName;
  }

  std::function<void()> on_compute, on_input, on_clone, on_label;

 private:
  static void Run(std::function<void()>& hook) {
    std::function<void()> once;
    once.swap(hook);
    if (once) once();
  }
  std::string m_strName;
};

// A grid perception that runs a hook when the grid reads it.
class HookPerception : public TestParamPerception {
 public:
  explicit HookPerception(const std::string& name) : TestParamPerception(name) {}
  float GetValue() override {
    std::function<void()> once;
    once.swap(on_value);
    if (once) once();
    return TestParamPerception::GetValue();
  }
  std::function<void()> on_value;
};

// An agent seeing objects 1 and 2, with a grid perception "seen" (1 for
// both) and a grid action "act"; its brain's grid (alpha 2, beta 2, height 2):
//   (0,0) seen -> (1,0) NOT "a" -> (2,0) NOT "b" -> (3,0) act
// Every value flows on with weight 1: "a" computes 4 times (2 objects, 2
// sweeps) and gives 0, reaching "b" in the second sweep only; "b" computes
// once and gives 1, and "act" proposes once.
struct Scene {
  Scene() : agent(1) {
    seen = new HookPerception("seen");
    act = new TestAction("act", &actions);
    agent.AddPerception(*seen);
    agent.AddAction(*act);
    seen->SetMapValue(1, 1.0f);
    seen->SetMapValue(2, 1.0f);
    agent.SetVision({1, 2});
    agent.Init();
    brain = QVNodeloom::Create(1);
    agent.SetBrain(brain);
    grid = MakeGrid(true);
    brain->SetGrid(grid);
  }
  // The agent destroys its brain, whichever it is by then.
  ~Scene() {
    act->SetOwnedByAgent(true);
    for (QVNLGrid* g : grids) delete g;
  }

  // The grid above; with hooks false, its two middle cells are the
  // library's own negation components.
  QVNLGrid* MakeGrid(bool b_hooks) {
    auto* g = new QVNLGrid();
    g->GenerateEmpty(2, 2, 2);
    g->AddComponent(NewPerceptionComponent(seen), 0, 0);
    if (b_hooks) {
      a = new Hook("a");
      b = new Hook("b");
    }
    g->AddComponent(b_hooks ? static_cast<INLComponent*>(a) : new QVNLComponentNot(), 1, 0);
    g->AddComponent(b_hooks ? static_cast<INLComponent*>(b) : new QVNLComponentNot(), 2, 0);
    g->AddComponent(NewActionComponent(act), 3, 0);
    g->AddConnection(0, 0, 1, 0, 1.0f, 0);
    g->AddConnection(1, 0, 2, 0, 1.0f, 0);
    g->AddConnection(2, 0, 3, 0, 1.0f, 0);
    return g;
  }

  // One thought of the agent's brain; the proposals' names, copies destroyed.
  std::vector<std::string> Think(QVBrain* p_brain) {
    std::vector<std::string> names;
    for (QVAction* action : p_brain->Think()) {
      names.push_back(action->GetName());
      delete action;
    }
    return names;
  }

  ActionLog actions;
  TestAgent agent;
  HookPerception* seen = nullptr;
  TestAction* act = nullptr;
  QVNodeloom* brain = nullptr;  // the agent's
  QVNLGrid* grid = nullptr;     // the brain's
  Hook* a = nullptr;            // of the grid made last with hooks
  Hook* b = nullptr;
  std::vector<QVNLGrid*> grids;  // the test's own, deleted at the end
};

// The brain that is thinking is replaced on its agent and deleted, from a
// component of its own grid (general walk) or from a perception the grid
// reads (prepared walk): the step goes on to its end, its proposal comes
// back, and the old brain's parts end only after the step.
TEST(Reentrant, BrainReplacedAndDeletedWhileItsGridComputes) {
  for (bool prepared : {false, true}) {
    Events().clear();
    Scene scene;
    if (prepared) scene.brain->SetGrid(scene.MakeGrid(false));
    QVNodeloom* old_brain = scene.brain;
    QVNodeloom* new_brain = QVNodeloom::Create(1);
    auto replace = [&] {
      scene.agent.SetBrain(new_brain);
      delete old_brain;
      Events().push_back("deleted");
    };
    if (prepared) {
      scene.seen->on_value = replace;
    } else {
      scene.a->on_compute = replace;
    }
    EXPECT_EQ(scene.Think(old_brain), std::vector<std::string>{"act"}) << prepared;
    EXPECT_EQ(scene.agent.GetBrain(), new_brain);
    if (!prepared) {
      // The old brain's grid ended after the step, with its hooks.
      EXPECT_EQ(Events(), (std::vector<std::string>{"compute a", "deleted", "compute a", "compute a", "compute a",
                                                    "compute b", "end a", "end b"}));
    }
    EXPECT_EQ(scene.actions.clones, 1) << prepared;
  }
}

// What a deleted brain left for destruction after the step, destroyed by
// others before that (as the module may do with a grid it hands back to the
// script): destroyed once, and the step stops with its grid.
TEST(Reentrant, PartsDestroyedByOthersBeforeTheirDeferredEndAreNotDestroyedAgain) {
  Events().clear();
  Scene scene;
  QVNodeloom* old_brain = scene.brain;
  QVNLGrid* old_grid = scene.grid;
  scene.a->on_compute = [&] {
    scene.agent.SetBrain(QVNodeloom::Create(1));
    delete old_brain;
    delete old_grid;
    Events().push_back("both deleted");
  };
  EXPECT_TRUE(scene.Think(old_brain).empty());
  EXPECT_EQ(Events(), (std::vector<std::string>{"compute a", "both deleted", "end a", "end b"}));
}

// What a brain deleted during the step lets go of is known to wait for its
// end (by its complete object's address) until the step has ended.
TEST(Reentrant, PartsWaitingForTheirDeferredEndAreKnownUntilTheStepEnds) {
  Scene scene;
  QVNodeloom* old_brain = scene.brain;
  const void* grid = scene.grid;
  const void* component = dynamic_cast<const void*>(static_cast<INLComponent*>(scene.a));
  std::vector<bool> waiting;
  scene.a->on_compute = [&] {
    waiting.push_back(QVNLBusyScope::IsDisposing(grid));
    scene.agent.SetBrain(QVNodeloom::Create(1));
    delete old_brain;
    waiting.push_back(QVNLBusyScope::IsDisposing(grid));
    waiting.push_back(QVNLBusyScope::IsDisposing(component));
  };
  scene.Think(old_brain);
  // The grid itself waits; its components are still the grid's.
  EXPECT_EQ(waiting, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(QVNLBusyScope::IsDisposing(grid));
  EXPECT_FALSE(QVNLBusyScope::IsDisposing(nullptr));
}

// The thinking brain's grid replaced through SetGrid: the old grid finishes
// the step and ends afterwards; the next step runs the new grid.
TEST(Reentrant, GridReplacedWhileItComputes) {
  Events().clear();
  Scene scene;
  QVNLGrid* replacement = scene.MakeGrid(false);
  scene.a->on_compute = [&] {
    scene.brain->SetGrid(replacement);
    Events().push_back("replaced");
  };
  EXPECT_EQ(scene.Think(scene.brain), std::vector<std::string>{"act"});
  EXPECT_EQ(Events(), (std::vector<std::string>{"compute a", "replaced", "compute a", "compute a", "compute a",
                                                "compute b", "end a", "end b"}));
  EXPECT_EQ(scene.brain->GetGrid(), replacement);
  Events().clear();
  EXPECT_EQ(scene.Think(scene.brain), std::vector<std::string>{"act"});
  EXPECT_TRUE(Events().empty());
}

// The brain and its grid deleted by others during the step, after two
// proposals (an action component in the alpha columns proposes for each
// object in the first sweep): the step stops, and the copies made reach the
// caller of the brain's Think all the same.
TEST(Reentrant, ProposalsOfAGridDeletedDuringTheStepStillComeBack) {
  Events().clear();
  Scene scene;
  QVNodeloom* old_brain = scene.brain;
  QVNLGrid* old_grid = scene.grid;
  old_grid->AddComponent(NewActionComponent(scene.act), 1, 1);
  old_grid->AddConnection(0, 0, 1, 1, 1.0f, 0);
  scene.b->on_input = [&] {
    scene.agent.SetBrain(QVNodeloom::Create(1));
    delete old_brain;
    delete old_grid;
    Events().push_back("both deleted");
  };
  EXPECT_EQ(scene.Think(old_brain), (std::vector<std::string>{"act", "act"}));
  EXPECT_EQ(scene.actions.clones, 2);
  EXPECT_EQ(scene.actions.destroyed, 2) << "every copy made reached the caller";
  EXPECT_EQ(Events(), (std::vector<std::string>{"compute a", "compute a", "compute a", "both deleted", "end a",
                                                "end b"}));
}

// A grid that nobody owns, deleted by its own component while it computes:
// the step stops there, and the grid's parts end after it.
TEST(Reentrant, GridDeletedByOthersWhileItComputesStops) {
  Events().clear();
  Scene scene;
  QVNLGrid* own = scene.MakeGrid(true);
  scene.a->on_compute = [&] {
    delete own;
    Events().push_back("deleted");
  };
  EXPECT_TRUE(own->Compute(&scene.agent));
  EXPECT_EQ(Events(), (std::vector<std::string>{"compute a", "deleted", "end a", "end b"}));
  EXPECT_EQ(scene.actions.clones, 0);
}

// Changes to the grid's own layout while it computes, made as the step
// passes the output of "a" on to "b" (second sweep, first object): the
// component that runs, and the connections unlinked meanwhile, live until
// the step has ended.
TEST(Reentrant, GridRebuiltWhileItComputes) {
  const struct {
    const char* what;
    std::function<void(Scene&)> change;
    std::vector<std::string> proposals;
    std::vector<std::string> events;
  } cases[] = {
      // The new component is not linked: "b" receives nothing more.
      {"the running component replaced",
       [](Scene& s) { s.grid->AddComponent(new QVNLComponentNot(), 1, 0); },
       {"act"},
       {"compute a", "compute a", "compute a", "changed", "compute b", "end a"}},
      {"the grid laid out anew",
       [](Scene& s) { s.grid->GenerateEmpty(1, 1, 1); },
       {},
       {"compute a", "compute a", "compute a", "changed", "end a", "end b"}},
      {"every connection removed by mutation",
       [](Scene& s) {
         QVSRand(3);
         for (int i = 0; i < 1000 && !s.grid->GetConnectionList().empty(); ++i) s.grid->Mutate(0, 1);
         ASSERT_TRUE(s.grid->GetConnectionList().empty());
       },
       {},
       {"compute a", "compute a", "compute a", "changed", "compute a", "compute b"}},
  };
  for (const auto& c : cases) {
    Events().clear();
    Scene scene;
    scene.b->on_input = [&] {
      c.change(scene);
      Events().push_back("changed");
    };
    EXPECT_EQ(scene.Think(scene.brain), c.proposals) << c.what;
    EXPECT_EQ(Events(), c.events) << c.what;
  }
}

// A step of a grid started from within a step of the same grid: both run,
// and the outer one, on either walk, goes on alike. The outer step emptied
// the proposals before the inner one added its copy, so both copies come
// back.
TEST(Reentrant, StepStartedWithinAStepOfTheSameGrid) {
  std::vector<std::string> cells[2];
  for (bool prepared : {false, true}) {
    Events().clear();
    Scene scene;
    if (prepared) scene.brain->SetGrid(scene.MakeGrid(false));
    QVNLGrid* grid = scene.brain->GetGrid();
    scene.seen->on_value = [&] { grid->Compute(&scene.agent); };
    EXPECT_EQ(scene.Think(scene.brain), (std::vector<std::string>{"act", "act"})) << prepared;
    for (unsigned int x = 0; x < grid->GetWidth(); ++x) {
      for (unsigned int y = 0; y < grid->GetHeight(); ++y) {
        INLComponent* c = grid->GetComponent(x, y);
        cells[prepared].push_back(c ? std::to_string(c->GetInput()) + "/" + std::to_string(c->GetOutput()) : "");
      }
    }
    EXPECT_EQ(scene.Think(scene.brain), std::vector<std::string>{"act"}) << prepared;
  }
  EXPECT_EQ(cells[0], cells[1]);
}

// The agent thinks again from a component of its brain's grid while the
// brain's step runs: the inner thought gets and destroys the copies its own
// step proposed, and the outer step goes on with what it had proposed before
// and returns only its own copies, on either walk.
TEST(Reentrant, ThoughtWithinItsBrainsStepGetsOnlyItsOwnProposals) {
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared walk" : "general walk");
    Events().clear();
    Scene scene;
    if (prepared) scene.brain->SetGrid(scene.MakeGrid(false));
    QVNLGrid* grid = scene.brain->GetGrid();
    // An action in the alpha columns too: proposed before the hook runs.
    grid->AddComponent(NewActionComponent(scene.act), 1, 1);
    grid->AddConnection(0, 0, 1, 1, 1.0f, 0);
    int thoughts = 0;
    auto think_again = [&] {
      ++thoughts;
      scene.agent.Think();
    };
    if (prepared)
      scene.seen->on_value = think_again;
    else
      scene.b->on_compute = think_again;
    const std::vector<std::string> outer = scene.Think(scene.brain);
    EXPECT_EQ(thoughts, 1);
    // The inner step changed the components' values under the outer one,
    // so the two need not propose alike; every copy ends exactly once.
    EXPECT_EQ(scene.actions.clones, scene.actions.destroyed);
    EXPECT_GT(static_cast<std::size_t>(scene.actions.clones), outer.size())
        << "the inner thought had copies of its own";
    EXPECT_EQ(outer, (std::vector<std::string>(outer.size(), "act")));
    EXPECT_FALSE(outer.empty());
  }
}

// A step left by an exception runs again as before, on either walk.
TEST(Reentrant, StepLeftByAnExceptionLeavesTheGridUsable) {
  for (bool prepared : {false, true}) {
    Events().clear();
    Scene scene;
    if (prepared) scene.brain->SetGrid(scene.MakeGrid(false));
    scene.seen->on_value = [] { throw std::runtime_error("perception failed"); };
    EXPECT_THROW(scene.Think(scene.brain), std::runtime_error);
    EXPECT_EQ(scene.Think(scene.brain), std::vector<std::string>{"act"}) << prepared;
  }
}

// Copies and prints whose own brain or grid is deleted by a component's
// Clone or label: they stop, touch nothing of what is gone, and the parts
// of what was deleted end after them.
TEST(Reentrant, CopyOrPrintWhoseSourceIsDeletedStops) {
  {
    Events().clear();
    Scene scene;
    QVNLGrid* own = scene.MakeGrid(true);
    scene.a->on_clone = [&] { delete own; };
    std::unique_ptr<QVNLGrid> copy(own->Clone(1));
    // The copy of "a" made meanwhile has no grid to go to.
    EXPECT_EQ(Events(), (std::vector<std::string>{"clone a", "end a", "end b", "end a'"}));
    EXPECT_TRUE(copy->GetConnectionList().empty());
  }
  {
    Events().clear();
    Scene scene;
    QVNLGrid* own = scene.MakeGrid(true);
    QVNLGrid* other = scene.MakeGrid(false);
    scene.a->on_clone = [&] { delete other; };
    std::unique_ptr<QVNLGrid> child(own->GroupCrossover(other, 1));
    EXPECT_EQ(Events(), (std::vector<std::string>{"clone a", "clone b"}));
    EXPECT_EQ(child->GetConnectionList().size(), 3u) << "the own connections only";
    scene.grids.push_back(own);
  }
  {
    Events().clear();
    Scene scene;
    QVNLGrid* own = scene.MakeGrid(true);
    scene.a->on_label = [&] { delete own; };
    OutputCapture capture;
    own->PrintGrid();
    EXPECT_EQ(capture.Text(), "\nNumber of connections: 3\nseen(0, 0) 0.000000/0.000000; ");
    EXPECT_EQ(Events(), (std::vector<std::string>{"end a", "end b"}));
  }
  {
    // A brain of the test's own, whose prototype deletes it while copied.
    Events().clear();
    Scene scene;
    QVNodeloom* own = QVNodeloom::Create(1);
    auto* prototype = new Hook("p");
    own->RegisterComponent(prototype);
    own->RegisterComponent(new Hook("q"));
    own->SetGrid(scene.MakeGrid(true));
    prototype->on_clone = [&] { delete own; };
    std::unique_ptr<QVBrain> copy(own->Clone(1));
    EXPECT_EQ(Events(), (std::vector<std::string>{"clone p", "end p", "end q", "end a", "end b", "end p'"}));
  }
  {
    // Generating a grid whose brain is deleted by a prototype's Clone.
    Events().clear();
    Scene scene;
    QVNodeloom* own = QVNodeloom::Create(1);
    auto* prototype = new Hook("p");
    own->RegisterComponent(prototype);
    QVNLGrid* generated = new QVNLGrid();
    own->SetGrid(generated);
    prototype->on_clone = [&] { delete own; };
    generated->GenerateRandom(1, 0, 0, 1, 0, 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"clone p", "end p", "end p'"}));
  }
}

}  // namespace
