// Nodeloom brain: one think step of a generated 10 x 10 grid with about 100
// connections against growing vision lists, beside its anchor, the same grid
// evaluated flat (FlatGrid.h); and the evolution operations on such grids.

#include <benchmark/benchmark.h>

#include "FlatGrid.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "quarvel/QVAgent.h"
#include "quarvel/nodeloom/QVNLAction.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentMul.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNLPerceptionWithParameter.h"
#include "quarvel/nodeloom/QVNodeloom.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;

namespace {

// Each benchmark builds one or two Subjects outside its timed loop, so only the think step,
// crossover, mutation or distance call and the freeing of its results is measured. The small Bench
// classes fill in the virtual methods the engine asks for and give direct access to names, values
// and the vision list. A Subject wires agent, brain, components and grid in that order; the think
// benchmarks must then call See before looping, to fill the vision list and the perception values.
class BenchPerception : public QVNLPerception {
 public:
  explicit BenchPerception(const std::string& name, float value) {
    m_strName = name;
    m_fValue = value;
  }
  void Update(QVAgentInterface&) override {}
  QVPerception& CreateRandomTypePerception() override { return *this; }
};

class BenchParamPerception : public QVNLPerceptionWithParameter {
 public:
  explicit BenchParamPerception(const std::string& name) { m_strName = name; }
  QVPerception& CreateRandomTypePerception() override { return *this; }
};

class BenchAction : public QVNLAction {
 public:
  explicit BenchAction(const std::string& name) { m_strName = name; }
  // Returns a new heap object that the caller must free. The constructor sets only the name;
  // CloneAction takes care of the inherited state.
  QVNLAction* Clone() override {
    auto* copy = new BenchAction(m_strName);
    copy->CloneAction(this);
    return copy;
  }
};

class BenchAgent : public QVAgent {
 public:
  explicit BenchAgent(int n_id) : QVAgent(n_id) {}
  // Replaces the whole list instead of adding to it, so the number of seen objects is exactly what
  // the benchmark passes.
  void SetVision(std::list<int> ids) { m_VisionList = std::move(ids); }
};

constexpr int kFirstObject = 1000;
constexpr unsigned int kAlphaLayers = 5;

// An agent carrying 3 external and 2 internal perceptions and 3 actions, with
// a brain whose grid is 10 columns (5 alpha, 5 beta) by 10 rows and about
// 100 random connections in 4 groups.
struct Subject {
  explicit Subject(int n_id, unsigned int seed) : agent(n_id) {
    for (int i = 0; i < 3; ++i) {
      auto* p = new BenchParamPerception("ext" + std::to_string(i));
      agent.AddPerception(*p);
      // Kept as the derived type because See needs SetMapValue on these three later.
      external.push_back(p);
    }
    for (int i = 0; i < 2; ++i) {
      // The values are 0.1 for int0 and 0.2 for int1, and they stay fixed because Update does
      // nothing.
      agent.AddPerception(*new BenchPerception("int" + std::to_string(i), 0.1f * (i + 1)));
    }
    for (int i = 0; i < 3; ++i) agent.AddAction(*new BenchAction("act" + std::to_string(i)));
    agent.Init();

    brain = QVNodeloom::Create(static_cast<unsigned int>(n_id));
    agent.SetBrain(brain);
    for (QVPerception* p : *agent.GetPerceptionList()) {
      auto* c = new QVNLComponentPerception();
      // The cast is unchecked, so whatever is added to the agent above must derive from
      // QVNLPerception; the action cast below has the same condition.
      c->SetPerception(static_cast<QVNLPerception*>(p));
      brain->RegisterComponent(c);
    }
    for (QVAction* a : *agent.GetActionList()) {
      auto* c = new QVNLComponentAction();
      c->Init(static_cast<QVNLAction*>(a));
      brain->RegisterComponent(c);
    }
    brain->RegisterComponent(new QVNLComponentThreshold());
    auto* aggregator = new QVNLComponentThreshold();
    aggregator->SetAggregator(true);
    brain->RegisterComponent(aggregator);
    brain->RegisterComponent(new QVNLComponentMax());
    brain->RegisterComponent(new QVNLComponentNot());
    brain->RegisterComponent(new QVNLComponentMul());
    brain->SetGrid(new QVNLGrid());
    brain->GetGrid()->SetNumberOfGroups(4);
    // Seeding right before the grid is generated makes its layout depend on the seed and not on
    // earlier draws, so mother and father can be built in either order.
    QVSRand(seed);
    brain->GetGrid()->GenerateRandom(static_cast<unsigned int>(n_id), 100, 100, kAlphaLayers - 1, 3, 10);
    // Internal perceptions straight to two actions, so every step proposes.
    brain->GetGrid()->AddConnection(5, 0, 9, 0, 1.0f, 0);
    // Columns count from 0: 5 is the first beta column and 9 the last of the ten.
    brain->GetGrid()->AddConnection(5, 1, 9, 1, 0.5f, 1);
  }

  // Gives each external perception a random value for each object: with 10 objects, ids 1000 to
  // 1009 and 30 values. An n_objects of 0 leaves the vision list empty.
  void See(int n_objects) {
    std::list<int> ids;
    for (int i = 0; i < n_objects; ++i) {
      ids.push_back(kFirstObject + i);
      for (BenchParamPerception* p : external) p->SetMapValue(kFirstObject + i, RandomProbability());
    }
    agent.SetVision(std::move(ids));
  }

  BenchAgent agent;
  std::vector<BenchParamPerception*> external;
  QVNodeloom* brain = nullptr;  // the agent's
};

void BM_Think(benchmark::State& state) {
  Subject subject(1, 12345);
  subject.See(static_cast<int>(state.range(0)));
  std::size_t proposals = 0;
  for (auto _ : state) {
    std::list<QVAction*> actions = subject.brain->Think();
    proposals += actions.size();
    // The caller owns the proposed actions. Deleting them inside the loop stops memory from
    // growing with the iterations, and its cost counts towards the step.
    for (QVAction* a : actions) delete a;
  }
  // Items are seen objects, so the rate shows how the cost per object changes as the list grows.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["connections"] = subject.brain->GetNumberOfConnections();
  state.counters["proposals/step"] =
      benchmark::Counter(static_cast<double>(proposals) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Think)->Arg(10)->Arg(100)->Arg(1000);

void BM_ThinkFlat(benchmark::State& state) {
  // Same id, seed and object count as in BM_Think, so both evaluate the same setup and their
  // proposals/step can be compared.
  Subject subject(1, 12345);
  subject.See(static_cast<int>(state.range(0)));
  // Built once before the loop, so flattening the grid is not part of the measured time.
  flat_grid::FlatGrid flat(*subject.brain->GetGrid(), kAlphaLayers);
  std::size_t proposals = 0;
  for (auto _ : state) {
    std::vector<QVAction*> actions = flat.Think(&subject.agent);
    proposals += actions.size();
    for (QVAction* a : actions) delete a;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["proposals/step"] =
      benchmark::Counter(static_cast<double>(proposals) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ThinkFlat)->Arg(10)->Arg(100)->Arg(1000);

void BM_GroupCrossover(benchmark::State& state) {
  Subject mother(1, 1), father(2, 2);
  for (auto _ : state) {
    // The child is freed at the end of each pass, within the measured time.
    std::unique_ptr<QVNodeloom> child(mother.brain->GroupCrossover(father.brain, 1));
    benchmark::DoNotOptimize(child.get());
  }
}
BENCHMARK(BM_GroupCrossover);

void BM_GroupCrossoverAndMutate(benchmark::State& state) {
  Subject mother(1, 1), father(2, 2);
  const auto mutations = static_cast<unsigned int>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<QVNodeloom> child(mother.brain->GroupCrossover(father.brain, 1));
    // Crossover is timed here too; subtract the BM_GroupCrossover result to get the share of the
    // mutations.
    child->Mutate(1, mutations);
    benchmark::DoNotOptimize(child.get());
  }
}
BENCHMARK(BM_GroupCrossoverAndMutate)->Arg(10)->Arg(100);

void BM_Distance(benchmark::State& state) {
  Subject mother(1, 1), father(2, 2);
  // DoNotOptimize keeps the compiler from dropping a distance that nothing else reads.
  for (auto _ : state) benchmark::DoNotOptimize(mother.brain->GetDistance(father.brain));
}
BENCHMARK(BM_Distance);

}  // namespace

BENCHMARK_MAIN();
