// One engine step (UpdateTime, Scheduler, ProcessAgents) over N agents that
// all think in every step through a trivial brain, so the vision update
// dominates: each thought walks every registered object. Beside it, its
// anchor: the same vision over the same positions copied into flat arrays.
// Both count N * N vision checks per step.
//
// Three scenes: "all", where every agent sees every other; "cone", where
// everyone is within range and the field of view decides (90 degrees,
// range 30, random yaw, pitch and roll); and "nobody", where the range
// reaches no one. The cone scene is the one bench/vision_numpy.py times.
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

enum Scene { kAll, kCone, kNobody };

struct SceneSettings {
  float side;  // agents scattered over a cube of this side
  float range, angle, reach;
  bool random_roll;
};

SceneSettings SettingsOf(Scene scene) {
  switch (scene) {
    case kAll: return {100.0f, 1000.0f, 360.0f, 10.0f, false};
    // The cube's diagonal (27.7) is below the range.
    case kCone: return {16.0f, 30.0f, 90.0f, 0.0f, true};
    default: return {100.0f, 0.5f, 90.0f, 0.0f, true};
  }
}

// QVRand stops at 32767: scale its probability rather than take a remainder.
float Uniform(float side) { return quarvel::RandomProbability() * side; }
float Degrees() { return quarvel::RandomProbability() * 360.0f; }

void PopulateWorld(Scene scene, int count) {
  const SceneSettings s = SettingsOf(scene);
  quarvel::QVSRand(1);
  for (int id = 0; id < count; ++id) {
    auto* agent = new quarvel::QVAgent(id);
    if (scene == kAll) {
      agent->SetPosition(quarvel::QVRand() % 100, quarvel::QVRand() % 100, quarvel::QVRand() % 100);
      agent->SetRotation(0.0f, static_cast<float>(quarvel::QVRand() % 360), 0.0f);
    } else {
      agent->SetPosition(Uniform(s.side), Uniform(s.side), Uniform(s.side));
      const float pitch = Degrees(), yaw = Degrees(), roll = Degrees();
      agent->SetRotation(pitch, yaw, roll);
    }
    agent->SetVisionRange(s.range);
    agent->SetVisionAngle(s.angle);
    agent->SetReach(s.reach);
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
void PopulateAndStep(Scene scene, int count) {
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  world->SetRealTime(false);
  world->SetComputacionalTimeDelta(1.0);
  world->SetThinkProbability(100);
  PopulateWorld(scene, count);
  world->ProcessAgents();
}

double SeenPerAgent(quarvel::QVWorld& world, int count) {
  double seen = 0.0;
  for (int id = 0; id < count; ++id) {
    seen += static_cast<double>(static_cast<quarvel::QVAgent*>(world.GetObject(id))->GetVisionList().size());
  }
  return seen / count;
}

void BM_EngineStep(benchmark::State& state) {
  const auto scene = static_cast<Scene>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  PopulateAndStep(scene, count);
  for (auto _ : state) {
    world->UpdateTime();
    world->Scheduler();
    world->ProcessAgents();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["seen_per_agent"] = SeenPerAgent(*world, count);
  state.counters["vision_s_last_step"] = world->m_dPROFILEVision;
  CountChecks(state, count);
  ClearWorld(count);
}

// Every agent of the same world looks once, over the flat copy, into the
// very lists the engine step gave the agents (the same nodes, so the heap
// treats both benchmarks alike).
void BM_FlatVisionAnchor(benchmark::State& state) {
  const auto scene = static_cast<Scene>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const SceneSettings s = SettingsOf(scene);
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  PopulateAndStep(scene, count);
  const auto flat = quarvel_bench::FlatScene::Of(*world);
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
    v.quad_range = s.range * s.range;
    v.reach = s.reach;
    v.quad_reach = s.reach * s.reach;
    v.angle = s.angle;
    v.vision.swap(agent.GetVisionList());
    v.reach_list.swap(agent.GetReachList());
  }
  ClearWorld(count);
  for (auto _ : state) {
    for (auto& v : viewers) quarvel_bench::FlatUpdateVision(flat, v);
    benchmark::ClobberMemory();
  }
  double seen = 0.0;
  for (const auto& v : viewers) seen += static_cast<double>(v.vision.size());
  state.counters["seen_per_agent"] = seen / count;
  CountChecks(state, count);
}

void Scenes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"scene", "n"});
  for (int n : {100, 1000, 10000}) b->Args({kAll, n});
  for (int n : {1000, 3000}) b->Args({kCone, n});
  b->Args({kNobody, 10000});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EngineStep)->Apply(Scenes);
BENCHMARK(BM_FlatVisionAnchor)->Apply(Scenes);

}  // namespace

BENCHMARK_MAIN();
