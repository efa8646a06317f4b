// One engine step (UpdateTime, Scheduler, ProcessAgents) over N agents that
// all think in every step through a trivial brain and all see each other, so
// the vision update dominates: each thought walks every registered object.
// Beside it, its anchor: the same vision over the same positions copied into
// flat arrays. Both count N * N vision checks per step.
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "FlatVision.h"

#include "quarvel/QVAgent.h"
#include "quarvel/QVBrain.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvrandom.h"

namespace {

class IdleBrain : public quarvel::QVBrain {
 public:
  std::list<quarvel::QVAction*> Think() override { return {}; }
};

constexpr float kRange = 1000.0f;
constexpr float kAngle = 360.0f;
constexpr float kReach = 10.0f;

void PopulateWorld(int count) {
  quarvel::QVSRand(1);
  for (int id = 0; id < count; ++id) {
    auto* agent = new quarvel::QVAgent(id);
    // Scattered over a 100-unit cube; range and angle cover everyone.
    agent->SetPosition(quarvel::QVRand() % 100, quarvel::QVRand() % 100, quarvel::QVRand() % 100);
    agent->SetRotation(0.0f, static_cast<float>(quarvel::QVRand() % 360), 0.0f);
    agent->SetVisionRange(kRange);
    agent->SetVisionAngle(kAngle);
    agent->SetReach(kReach);
    agent->SetBrain(new IdleBrain());
    agent->Init();
  }
}

void CountChecks(benchmark::State& state, int count) {
  state.counters["checks_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * count * count, benchmark::Counter::kIsRate);
  state.counters["ns_per_check"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count * count,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ClearWorld(int count) {
  for (int id = 0; id < count; ++id) quarvel::QVWorld::GetInstance()->RemoveAgent(id);
}

// The world of both benchmarks, after its first step: every agent's lists
// have their nodes, as the heap gave them.
void PopulateAndStep(int count) {
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  world->SetRealTime(false);
  world->SetComputacionalTimeDelta(1.0);
  world->SetThinkProbability(100);
  PopulateWorld(count);
  world->ProcessAgents();
}

void BM_EngineStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  PopulateAndStep(count);
  for (auto _ : state) {
    world->UpdateTime();
    world->Scheduler();
    world->ProcessAgents();
  }
  const auto* first = static_cast<quarvel::QVAgent*>(world->GetObject(0));
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["seen_per_agent"] = static_cast<double>(const_cast<quarvel::QVAgent*>(first)->GetVisionList().size());
  state.counters["vision_s_last_step"] = world->m_dPROFILEVision;
  CountChecks(state, count);
  ClearWorld(count);
}

// Every agent of the same world looks once, over the flat copy, into the
// very lists the engine step gave the agents (the same nodes, so the heap
// treats both benchmarks alike).
void BM_FlatVisionAnchor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  PopulateAndStep(count);
  const auto scene = quarvel_bench::FlatScene::Of(*world);
  std::vector<quarvel_bench::FlatViewer> viewers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto& agent = static_cast<quarvel::QVAgent&>(*world->GetObject(i));
    quarvel_bench::FlatViewer& v = viewers[static_cast<std::size_t>(i)];
    v.id = i;
    v.x = agent.QVObject::GetX();
    v.y = agent.QVObject::GetY();
    v.z = agent.QVObject::GetZ();
    v.xrot = agent.QVObject::GetXrot();
    v.yrot = agent.QVObject::GetYrot();
    v.zrot = agent.QVObject::GetZrot();
    v.quad_range = kRange * kRange;
    v.reach = kReach;
    v.quad_reach = kReach * kReach;
    v.angle = kAngle;
    v.vision.swap(agent.GetVisionList());
    v.reach_list.swap(agent.GetReachList());
  }
  ClearWorld(count);
  for (auto _ : state) {
    for (auto& v : viewers) quarvel_bench::FlatUpdateVision(scene, v);
    benchmark::ClobberMemory();
  }
  state.counters["seen_per_agent"] = static_cast<double>(viewers[0].vision.size());
  CountChecks(state, count);
}

BENCHMARK(BM_EngineStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatVisionAnchor)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
