#ifndef QUARVEL_TESTS_NODELOOMFIXTURES_H
#define QUARVEL_TESTS_NODELOOMFIXTURES_H

// Small concrete grid perceptions, grid actions and agents for the tests,
// components bound to them, a grid's connections and its printout as
// values, the probability a raw draw stands for, and a capture of what the
// library prints.

#include <cstddef>
#include <list>
#include <string>
#include <tuple>
#include <vector>

#include "OutputCapture.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVAgentInterface.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLAction.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNLPerception.h"
#include "quarvel/nodeloom/QVNLPerceptionWithParameter.h"

namespace nodeloom_test {

using qvtest::OutputCapture;

class TestPerception : public quarvel::QVNLPerception {
 public:
  explicit TestPerception(const std::string& name, float value = 0.0f) {
    m_strName = name;
    m_fValue = value;
  }
  void Update(quarvel::QVAgentInterface&) override {}
  quarvel::QVPerception& CreateRandomTypePerception() override { return *this; }
};

class TestParamPerception : public quarvel::QVNLPerceptionWithParameter {
 public:
  explicit TestParamPerception(const std::string& name) { m_strName = name; }
  quarvel::QVPerception& CreateRandomTypePerception() override { return *this; }
};

// Every copy a grid makes is recorded, with the values it was made with.
struct ActionLog {
  int clones = 0;
  int executed = 0;
  int destroyed = 0;
};

class TestAction : public quarvel::QVNLAction {
 public:
  TestAction(const std::string& name, ActionLog* log = nullptr, bool can_execute = true)
      : m_pLog(log), m_bCanExecute(can_execute) {
    m_strName = name;
  }
  ~TestAction() override {
    if (m_pLog) ++m_pLog->destroyed;
  }
  quarvel::QVNLAction* Clone() override {
    if (m_pLog) ++m_pLog->clones;
    TestAction* copy = new TestAction(m_strName, m_pLog, m_bCanExecute);
    copy->CloneAction(this);
    return copy;
  }
  bool CanExecute(quarvel::QVAgentInterface*) override { return m_bCanExecute; }
  void OnExecute(quarvel::QVAgentInterface*) override {
    if (m_pLog) ++m_pLog->executed;
  }

 private:
  ActionLog* m_pLog;
  bool m_bCanExecute;
};

// An agent whose vision list the test sets directly.
class TestAgent : public quarvel::QVAgent {
 public:
  explicit TestAgent(int n_id) : quarvel::QVAgent(n_id) {}
  void SetVision(std::list<int> ids) { m_VisionList = std::move(ids); }
};

// A plain component that counts its destruction.
class CountedComponent : public quarvel::INLComponent {
 public:
  explicit CountedComponent(int* destroyed) : m_pDestroyed(destroyed) {}
  ~CountedComponent() override { ++*m_pDestroyed; }
  quarvel::INLComponent* Clone(int) override { return new CountedComponent(m_pDestroyed); }

 private:
  int* m_pDestroyed;
};

// Components bound to a grid perception or a grid action.
inline quarvel::QVNLComponentPerception* NewPerceptionComponent(
    quarvel::QVNLPerception* p_perception) {
  auto* p_component = new quarvel::QVNLComponentPerception();
  p_component->SetPerception(p_perception);
  return p_component;
}

inline quarvel::QVNLComponentAction* NewActionComponent(quarvel::QVNLAction* p_action) {
  auto* p_component = new quarvel::QVNLComponentAction();
  p_component->Init(p_action);
  return p_component;
}

// A connection as (x orig, y orig, x dest, y dest, weight, group).
using Link = std::tuple<unsigned, unsigned, unsigned, unsigned, float, unsigned>;

// The grid's connections in the grid's order.
inline std::vector<Link> Links(quarvel::QVNLGrid& grid) {
  std::vector<Link> out;
  for (const quarvel::QVNLConnection* c : grid.GetConnectionList()) {
    out.emplace_back(c->GetXOrig(), c->GetYOrig(), c->GetXDest(), c->GetYDest(), c->GetWeight(),
                     c->GetGroup());
  }
  return out;
}

// What the grid prints of itself.
inline std::string Print(quarvel::QVNLGrid& grid) {
  OutputCapture capture;
  grid.PrintGrid();
  return capture.Text();
}

// The probability that the generator's raw value gives, as RandomProbability() computes it.
inline float Probability(int raw) { return static_cast<float>(raw / 32767.0); }

}  // namespace nodeloom_test

#endif
