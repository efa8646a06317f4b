// The think step's prepared walk against the general walk, and the flat
// evaluation of the think benchmark against the library, over random grids.
//
// Twin agents carry perceptions, actions and brains alike, their grids drawn
// with the same seed. One twin's computing components are subclasses that
// change nothing; a grid holding one takes the general walk, so the other
// twin's grid, of the library's own kinds only, takes the prepared one.
// Every call the grids make to perceptions and actions is logged; logs,
// cells, proposals and connections must agree bit for bit, step after step,
// also when a perception or an action changes the grid in the middle of a
// step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FlatGrid.h"
#include "NodeloomFixtures.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentMul.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNodeloom.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;
using nodeloom_test::Link;
using nodeloom_test::Links;
using nodeloom_test::NewActionComponent;
using nodeloom_test::NewPerceptionComponent;
using nodeloom_test::TestAgent;

namespace {

std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// What one twin's grid did to its perceptions and actions, in order.
struct Twin;
using Event = std::string;

// Something done to a twin's grid from inside its step: at the n-th call
// (counting from 1) that the step makes to a perception or an action.
struct MidStep {
  int n_call = 0;
  std::function<void(Twin&)> change;
};

// ---- computing components that change nothing, but are not the library's own

class SameThreshold : public QVNLComponentThreshold {
 public:
  INLComponent* Clone(int) override {
    auto* copy = new SameThreshold();
    copy->SetSymmetrical(m_bSymmetrical);
    copy->SetDirectOutput(m_bDirectOutput);
    copy->SetAggregator(m_bAggregator);
    copy->SetThreshold(m_fThreshold);
    return copy;
  }
};
class SameMax : public QVNLComponentMax {
 public:
  INLComponent* Clone(int) override { return new SameMax(); }
};
class SameNot : public QVNLComponentNot {
 public:
  INLComponent* Clone(int) override { return new SameNot(); }
};
class SameMul : public QVNLComponentMul {
 public:
  INLComponent* Clone(int) override { return new SameMul(); }
};

// ---- perceptions and actions that log every call the grid makes

class LoggedPerception : public QVNLPerceptionWithParameter {
 public:
  LoggedPerception(const std::string& name, Twin* twin) : m_pTwin(twin) { m_strName = name; }
  float GetValue() override;
  QVPerception& CreateRandomTypePerception() override { return *this; }

 private:
  Twin* m_pTwin;
};

class LoggedInternal : public QVNLPerception {
 public:
  LoggedInternal(const std::string& name, float value, Twin* twin) : m_pTwin(twin) {
    m_strName = name;
    m_fValue = value;
  }
  void Update(QVAgentInterface&) override {}
  float GetValue() override;
  QVPerception& CreateRandomTypePerception() override { return *this; }

 private:
  Twin* m_pTwin;
};

class LoggedAction : public QVNLAction {
 public:
  LoggedAction(const std::string& name, bool can_execute, Twin* twin) : m_bCan(can_execute), m_pTwin(twin) {
    m_strName = name;
  }
  bool CanExecute(QVAgentInterface*) override;
  QVNLAction* Clone() override;

 private:
  bool m_bCan;
  Twin* m_pTwin;
};

// One agent with its brain. Its grid is drawn from the prototypes; with
// b_general its computing prototypes are the subclasses above.
struct Twin {
  Twin(int n_id, bool b_general, unsigned int seed, std::mt19937& rng) : agent(n_id) {
    std::uniform_int_distribution<int> count(1, 3);
    const int externals = count(rng), internals = count(rng) - 1, actions = count(rng);
    for (int i = 0; i < externals; ++i) {
      auto* p = new LoggedPerception("e" + std::to_string(i), this);
      agent.AddPerception(*p);
      external.push_back(p);
    }
    for (int i = 0; i < internals; ++i) {
      agent.AddPerception(*new LoggedInternal("i" + std::to_string(i), 0.25f * (i + 1) - 0.3f, this));
    }
    for (int i = 0; i < actions; ++i) {
      // Built as the grid's copies are: not owned by the agent.
      auto* a = new LoggedAction("a" + std::to_string(i), i != 1, this);
      agent.AddAction(*a);
    }
    agent.Init();

    brain = QVNodeloom::Create(static_cast<unsigned int>(n_id));
    agent.SetBrain(brain);
    for (QVPerception* p : *agent.GetPerceptionList()) {
      brain->RegisterComponent(NewPerceptionComponent(static_cast<QVNLPerception*>(p)));
    }
    for (QVAction* a : *agent.GetActionList()) {
      brain->RegisterComponent(NewActionComponent(static_cast<QVNLAction*>(a)));
    }
    // Computing prototypes with random settings, the same for both twins.
    std::uniform_int_distribution<int> coin(0, 1);
    const float thresholds[] = {0.01f, 0.0f, -0.5f, 0.3f, 0.75f, std::numeric_limits<float>::quiet_NaN()};
    std::uniform_int_distribution<int> pick(0, 5);
    const int kinds = 3 + count(rng);
    for (int k = 0; k < kinds; ++k) {
      switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0:
        case 1: {
          QVNLComponentThreshold* t = b_general ? new SameThreshold() : new QVNLComponentThreshold();
          t->SetSymmetrical(coin(rng));
          t->SetDirectOutput(coin(rng));
          t->SetAggregator(coin(rng));
          t->SetThreshold(thresholds[pick(rng)]);
          brain->RegisterComponent(t);
          break;
        }
        case 2: brain->RegisterComponent(b_general ? new SameMax() : new QVNLComponentMax()); break;
        case 3: brain->RegisterComponent(b_general ? new SameNot() : new QVNLComponentNot()); break;
        default: brain->RegisterComponent(b_general ? new SameMul() : new QVNLComponentMul()); break;
      }
    }
    // A vanilla one, so that every beta column can be filled.
    brain->RegisterComponent(b_general ? new SameNot() : new QVNLComponentNot());

    brain->SetGrid(new QVNLGrid());
    grid = brain->GetGrid();
    grid->SetRecursive(coin(rng));
    grid->SetNumberOfGroups(2);
    alpha = 1 + std::uniform_int_distribution<unsigned int>(0, 3)(rng);
    const unsigned int beta = std::uniform_int_distribution<unsigned int>(0, 2)(rng);
    const unsigned int height = std::uniform_int_distribution<unsigned int>(1, 6)(rng);
    const unsigned int links = std::uniform_int_distribution<unsigned int>(0, 60)(rng);
    QVSRand(seed);
    grid->GenerateRandom(static_cast<unsigned int>(n_id), links, links, alpha - 1, beta, height);
  }
  ~Twin() {
    for (QVAction* a : *agent.GetActionList()) a->SetOwnedByAgent(true);
  }

  // One step; the proposals as text, the copies destroyed.
  std::vector<std::string> Think() {
    calls = 0;
    std::vector<std::string> out;
    for (QVAction* a : brain->Think()) {
      auto* action = static_cast<QVNLAction*>(a);
      std::ostringstream text;
      text << action->GetName() << " " << Bits(action->GetClassification()) << " "
           << Bits(action->GetActivationValue());
      out.push_back(text.str());
      delete a;
    }
    return out;
  }

  void Log(const Event& e) {
    log.push_back(e);
    ++calls;
    for (const MidStep& m : mid_steps) {
      if (m.n_call == calls) m.change(*this);
    }
  }

  TestAgent agent;
  std::vector<LoggedPerception*> external;
  QVNodeloom* brain = nullptr;  // the agent's
  QVNLGrid* grid = nullptr;     // the brain's
  unsigned int alpha = 0;
  std::vector<Event> log;
  std::vector<MidStep> mid_steps;
  int calls = 0;
};

float LoggedPerception::GetValue() {
  const float value = QVNLPerceptionWithParameter::GetValue();
  m_pTwin->Log("V " + m_strName + " " + std::to_string(m_nParameterValue));
  return value;
}

float LoggedInternal::GetValue() {
  m_pTwin->Log("V " + m_strName);
  return QVNLPerception::GetValue();
}

bool LoggedAction::CanExecute(QVAgentInterface*) {
  m_pTwin->Log("C " + m_strName + " " + std::to_string(Bits(m_fActivationValue)));
  return m_bCan;
}

QVNLAction* LoggedAction::Clone() {
  m_pTwin->Log("K " + m_strName + " " + std::to_string(Bits(m_fClassification)));
  auto* copy = new LoggedAction(m_strName, m_bCan, nullptr);
  copy->CloneAction(this);
  return copy;
}

// Every cell of the grid: its label, place, input, output and parameter.
std::vector<std::string> Cells(QVNLGrid& grid) {
  std::vector<std::string> out;
  for (unsigned int x = 0; x < grid.GetWidth(); ++x) {
    for (unsigned int y = 0; y < grid.GetHeight(); ++y) {
      INLComponent* c = grid.GetComponent(x, y);
      std::ostringstream text;
      if (c) {
        text << c->HumanReadable() << " " << c->GetX() << "," << c->GetY() << " " << Bits(c->GetInput()) << " "
             << Bits(c->GetOutput()) << " " << c->GetParameterValue() << " " << c->GetConnectionList().size();
      }
      out.push_back(text.str());
    }
  }
  return out;
}

// The visible objects of a step, ascending, and each one's values; some
// have none, so that the grid perception adds its entry of 0.
void See(Twin& twin, const std::vector<int>& ids, const std::vector<std::vector<float>>& values) {
  twin.agent.SetVision(std::list<int>(ids.begin(), ids.end()));
  for (std::size_t p = 0; p < twin.external.size(); ++p) {
    twin.external[p]->ClearValuesMap();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!std::isnan(values[p][i])) twin.external[p]->SetMapValue(ids[i], values[p][i]);
    }
  }
}

struct Scene {
  std::vector<int> ids;
  std::vector<std::vector<float>> values;
};

Scene RandomScene(std::mt19937& rng, std::size_t n_perceptions) {
  Scene scene;
  const int n = std::uniform_int_distribution<int>(0, 12)(rng);
  int id = 0;
  for (int i = 0; i < n; ++i) {
    id += std::uniform_int_distribution<int>(1, 4)(rng);
    scene.ids.push_back(id);
  }
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
  scene.values.resize(n_perceptions);
  for (auto& values : scene.values) {
    for (int i = 0; i < n; ++i) {
      const int roll = std::uniform_int_distribution<int>(0, 9)(rng);
      // NaN stands for no entry at all.
      values.push_back(roll < 5 ? specials[roll] : std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng));
    }
  }
  return scene;
}

void ExpectAlike(Twin& fast, Twin& general, const std::string& where) {
  EXPECT_EQ(fast.log, general.log) << where;
  EXPECT_EQ(Cells(*fast.grid), Cells(*general.grid)) << where;
  EXPECT_EQ(Links(*fast.grid), Links(*general.grid)) << where;
  EXPECT_EQ(fast.grid->IsRecursive(), general.grid->IsRecursive()) << where;
}

// What a change from inside a step does, in grid terms, to either twin.
using Change = std::function<void(Twin&, std::mt19937&)>;

std::vector<Change> Changes() {
  auto random_cell = [](Twin& t, std::mt19937& rng, unsigned int& x, unsigned int& y) {
    x = std::uniform_int_distribution<unsigned int>(0, t.grid->GetWidth() - 1)(rng);
    y = std::uniform_int_distribution<unsigned int>(0, t.grid->GetHeight() - 1)(rng);
  };
  return {
      // A new connection, or new weight and group for one there.
      [=](Twin& t, std::mt19937& rng) {
        unsigned int x1, y1, x2, y2;
        random_cell(t, rng, x1, y1);
        random_cell(t, rng, x2, y2);
        t.grid->AddConnection(x1, y1, x2, y2, std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng), 1);
      },
      // Weights moved through the connections themselves.
      [](Twin& t, std::mt19937& rng) {
        for (QVNLConnection* c : t.grid->GetConnectionList()) {
          c->SetWeight(std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng));
        }
      },
      // Connections removed and added by mutation, with the same draws.
      [](Twin& t, std::mt19937& rng) {
        QVSRand(std::uniform_int_distribution<unsigned int>(1, 1000)(rng));
        t.grid->Mutate1(0, 6);
      },
      // A cell's component replaced by a new product component (the one
      // replaced may be the one running).
      [=](Twin& t, std::mt19937& rng) {
        unsigned int x, y;
        random_cell(t, rng, x, y);
        const bool general = dynamic_cast<SameNot*>(t.brain->GetRegisteredComponentsList().back()) != nullptr;
        t.grid->AddComponent(general ? new SameMul() : new QVNLComponentMul(), x, y);
      },
      [](Twin& t, std::mt19937&) { t.grid->SetRecursive(!t.grid->IsRecursive()); },
      // A threshold component turned into an aggregating one, or back.
      [](Twin& t, std::mt19937&) {
        for (unsigned int x = 0; x < t.grid->GetWidth(); ++x) {
          for (unsigned int y = 0; y < t.grid->GetHeight(); ++y) {
            if (auto* c = dynamic_cast<QVNLComponentThreshold*>(t.grid->GetComponent(x, y))) {
              c->SetAggregator(c->GetComponentType() != INLComponent::AGREGATOR);
              return;
            }
          }
        }
      },
      // A component's first connection unlinked from it.
      [=](Twin& t, std::mt19937& rng) {
        unsigned int x, y;
        random_cell(t, rng, x, y);
        INLComponent* c = t.grid->GetComponent(x, y);
        if (c && !c->GetConnectionList().empty()) c->RemoveConnection(c->GetConnectionList().front());
      },
      // The grid laid out anew: every component goes.
      [](Twin& t, std::mt19937&) { t.grid->GenerateEmpty(1, 1, 1); },
      // Recursive inputs queued on a few components from outside the walk.
      [=](Twin& t, std::mt19937& rng) {
        for (int n = 0; n < 3; ++n) {
          unsigned int x, y;
          random_cell(t, rng, x, y);
          const float v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
          if (INLComponent* c = t.grid->GetComponent(x, y)) c->AddRecursiveInput(v);
        }
      },
  };
}

TEST(ThinkEquivalence, PreparedAndGeneralWalksAgreeOverRandomGrids) {
  for (unsigned int seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng_fast(seed), rng_general(seed);
    Twin fast(1000 + 2 * static_cast<int>(seed), false, seed, rng_fast);
    Twin general(1001 + 2 * static_cast<int>(seed), true, seed, rng_general);
    std::mt19937 rng(seed * 7919u);
    for (int step = 0; step < 5; ++step) {
      const Scene scene = RandomScene(rng, fast.external.size());
      See(fast, scene.ids, scene.values);
      See(general, scene.ids, scene.values);
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      EXPECT_EQ(fast.Think(), general.Think()) << where;
      ExpectAlike(fast, general, where);
      // Between steps the grids change alike too: by mutation, and by a
      // caller that changes a component's list through its reference.
      if (step == 1) {
        for (Twin* twin : {&fast, &general}) {
          QVSRand(seed);
          twin->grid->Mutate(0, 5);
        }
      }
      // And recursive inputs queued between steps, on the same cells alike.
      if (step == 3) {
        for (Twin* twin : {&fast, &general}) {
          std::mt19937 queue_rng(seed);
          for (int n = 0; n < 4; ++n) {
            const unsigned int x = std::uniform_int_distribution<unsigned int>(0, twin->grid->GetWidth() - 1)(queue_rng);
            const unsigned int y = std::uniform_int_distribution<unsigned int>(0, twin->grid->GetHeight() - 1)(queue_rng);
            const float v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(queue_rng);
            if (INLComponent* c = twin->grid->GetComponent(x, y)) c->AddRecursiveInput(v);
          }
        }
      }
      if (step == 2) {
        for (Twin* twin : {&fast, &general}) {
          for (QVNLConnection* c : twin->grid->GetConnectionList()) {
            INLComponent* origin = twin->grid->GetComponent(c->GetXOrig(), c->GetYOrig());
            if (!origin || origin->GetConnectionList().empty()) continue;
            std::list<QVNLConnection*>& listed = origin->GetConnectionList();
            listed.push_back(listed.front());
            break;
          }
        }
      }
    }
  }
}

TEST(ThinkEquivalence, ChangesFromInsideAStepLeaveTheWalksAlike) {
  const std::vector<Change> changes = Changes();
  for (unsigned int seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng_fast(seed), rng_general(seed);
    Twin fast(5000 + 2 * static_cast<int>(seed), false, seed, rng_fast);
    Twin general(5001 + 2 * static_cast<int>(seed), true, seed, rng_general);
    std::mt19937 rng(seed * 104729u);
    const std::size_t which = seed % changes.size();
    const int n_call = std::uniform_int_distribution<int>(1, 25)(rng);
    const unsigned int change_seed = static_cast<unsigned int>(rng());
    for (Twin* twin : {&fast, &general}) {
      twin->mid_steps.push_back({n_call, [&changes, which, change_seed](Twin& t) {
                                   std::mt19937 change_rng(change_seed);
                                   changes[which](t, change_rng);
                                 }});
    }
    for (int step = 0; step < 3; ++step) {
      const Scene scene = RandomScene(rng, fast.external.size());
      See(fast, scene.ids, scene.values);
      See(general, scene.ids, scene.values);
      const std::string where = "seed " + std::to_string(seed) + " change " + std::to_string(which) + " step " +
                                std::to_string(step);
      EXPECT_EQ(fast.Think(), general.Think()) << where;
      ExpectAlike(fast, general, where);
    }
  }
}

// The benchmark's flat evaluation answers what the library answers.
TEST(ThinkEquivalence, FlatEvaluationOfTheBenchmarkAgreesWithTheLibrary) {
  for (unsigned int seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng_twin(seed);
    Twin twin(9000 + static_cast<int>(seed), false, seed, rng_twin);
    std::mt19937 rng(seed * 31337u);
    for (int step = 0; step < 4; ++step) {
      const Scene scene = RandomScene(rng, twin.external.size());
      See(twin, scene.ids, scene.values);
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);

      // The flat copy takes the grid as the step before left it, waiting
      // recursive inputs included, and thinks first.
      flat_grid::FlatGrid flat(*twin.grid, twin.alpha);
      twin.log.clear();
      std::vector<std::string> flat_proposals;
      for (QVAction* a : flat.Think(&twin.agent)) {
        auto* action = static_cast<QVNLAction*>(a);
        flat_proposals.push_back(action->GetName() + " " + std::to_string(Bits(action->GetClassification())) +
                                 " " + std::to_string(Bits(action->GetActivationValue())));
        delete a;
      }
      std::vector<std::string> library_proposals;
      for (const std::string& p : twin.Think()) {
        std::istringstream in(p);
        std::string name, classification, activation;
        in >> name >> classification >> activation;
        library_proposals.push_back(name + " " + classification + " " + activation);
      }
      EXPECT_EQ(flat_proposals, library_proposals) << where;

      ASSERT_EQ(flat.Size(), [&] {
        std::size_t n = 0;
        for (const std::string& cell : Cells(*twin.grid)) n += cell.empty() ? 0 : 1;
        return n;
      }()) << where;
      std::size_t n = 0;
      for (unsigned int x = 0; x < twin.grid->GetWidth(); ++x) {
        for (unsigned int y = 0; y < twin.grid->GetHeight(); ++y) {
          INLComponent* c = twin.grid->GetComponent(x, y);
          if (!c) continue;
          EXPECT_EQ(Bits(flat.Input(n)), Bits(c->GetInput())) << where << " cell " << x << "," << y;
          EXPECT_EQ(Bits(flat.Output(n)), Bits(c->GetOutput())) << where << " cell " << x << "," << y;
          ++n;
        }
      }
    }
  }
}

}  // namespace
