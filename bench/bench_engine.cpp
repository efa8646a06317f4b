// One engine step (UpdateTime, Scheduler, ProcessAgents) over N agents that
// all think in every step through a trivial brain and all see each other, so
// the vision update dominates: each thought walks every registered object.
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "quarvel/QVAgent.h"
#include "quarvel/QVBrain.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvrandom.h"

namespace {

class IdleBrain : public quarvel::QVBrain {
 public:
  std::list<quarvel::QVAction*> Think() override { return {}; }
};

void PopulateWorld(int count) {
  quarvel::QVSRand(1);
  for (int id = 0; id < count; ++id) {
    auto* agent = new quarvel::QVAgent(id);
    // Scattered over a 100-unit cube; range and angle cover everyone.
    agent->SetPosition(quarvel::QVRand() % 100, quarvel::QVRand() % 100, quarvel::QVRand() % 100);
    agent->SetRotation(0.0f, static_cast<float>(quarvel::QVRand() % 360), 0.0f);
    agent->SetVisionRange(1000.0f);
    agent->SetVisionAngle(360.0f);
    agent->SetReach(10.0f);
    agent->SetBrain(new IdleBrain());
    agent->Init();
  }
}

void ClearWorld(int count) {
  for (int id = 0; id < count; ++id) quarvel::QVWorld::GetInstance()->RemoveAgent(id);
}

void BM_EngineStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  world->SetRealTime(false);
  world->SetComputacionalTimeDelta(1.0);
  world->SetThinkProbability(100);
  PopulateWorld(count);
  std::size_t seen = 0;
  for (auto _ : state) {
    world->UpdateTime();
    world->Scheduler();
    world->ProcessAgents();
  }
  seen = static_cast<quarvel::QVAgent*>(world->GetObject(0))->GetVisionList().size();
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["seen_per_agent"] = static_cast<double>(seen);
  state.counters["ns_per_agent"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["vision_s_last_step"] = world->m_dPROFILEVision;
  ClearWorld(count);
}

BENCHMARK(BM_EngineStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
