/*
 * Provides recording subclasses of actions, brains, perceptions and schedules, and replays the
 * engine's random numbers. Hook calls and destructions go into logs that the test owns, so a log
 * has to outlive the objects writing to it. Callbacks left empty are skipped; a filled one lets
 * the test act inside the engine's call, after that call has been noted.
 */
#ifndef QUARVEL_TESTS_ENGINEFIXTURES_H
#define QUARVEL_TESTS_ENGINEFIXTURES_H

// Small test subclasses of the engine's abstract bases that record what the
// engine does to them.

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "quarvel/QVAction.h"
#include "quarvel/QVAgentInterface.h"
#include "quarvel/QVBrain.h"
#include "quarvel/QVPerception.h"
#include "quarvel/QVSchedule.h"

namespace quarvel_test {

// Hook calls in the order they happened, e.g. "act:a", "exe:a", "deact:a".
struct HookLog {
  std::vector<std::string> calls;
  std::vector<std::string> destroyed;
  // Compares whole entries, so Count("act:a") does not count "deact:a".
  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& c : calls) n += c == entry;
    return n;
  }
};

struct ActionKind {
  bool flaggable = false;
  bool timeable = false;
  bool rule_bound = false;
  int timeout = 0;
};

class TestAction : public quarvel::QVAction {
 public:
  TestAction(HookLog& log, const std::string& name, ActionKind kind = {}) : m_Log(log) {
    m_strName = name;
    m_bIsFlaggable = kind.flaggable;
    m_bIsTimeable = kind.timeable;
    m_bIsRuleBound = kind.rule_bound;
    m_nTimeout = kind.timeout;
  }
  ~TestAction() override { m_Log.destroyed.push_back(m_strName); }
  void OnActivate(quarvel::QVAgentInterface* a) override { Record("act", a); }
  void OnDeactivate(quarvel::QVAgentInterface* a) override { Record("deact", a); }
  void OnExecute(quarvel::QVAgentInterface* a) override { Record("exe", a); }
  bool IsStarted() const { return m_bStarted; }

  std::function<void(quarvel::QVAgentInterface*)> on_hook;  // runs after recording

 private:
  // The entry is written before the callback runs, so hooks that the callback sets off are listed
  // after this one.
  void Record(const char* what, quarvel::QVAgentInterface* a) {
    m_Log.calls.push_back(std::string(what) + ":" + m_strName);
    if (on_hook) on_hook(a);
  }
  HookLog& m_Log;
};

// Returns whatever the test put in `next` (the callback, when set, builds it).
class TestBrain : public quarvel::QVBrain {
 public:
  explicit TestBrain(std::vector<std::string>* destroyed = nullptr, std::string name = "brain")
      : m_pDestroyed(destroyed), m_strName(std::move(name)) {}
  ~TestBrain() override {
    if (m_pDestroyed) m_pDestroyed->push_back(m_strName);
  }
  // A filled make wins over next. The list in next is returned as a copy holding the same
  // pointers, so repeated steps hand out the same actions; make can build new ones each time.
  std::list<quarvel::QVAction*> Think() override {
    ++thinks;
    if (make) return make();
    return next;
  }
  int thinks = 0;
  std::list<quarvel::QVAction*> next;
  std::function<std::list<quarvel::QVAction*>()> make;

 private:
  std::vector<std::string>* m_pDestroyed;
  std::string m_strName;
};

class TestPerception : public quarvel::QVPerception {
 public:
  explicit TestPerception(std::vector<std::string>* destroyed = nullptr, std::string name = "unnamed")
      : m_pDestroyed(destroyed) {
    m_strName = std::move(name);
  }
  ~TestPerception() override {
    if (m_pDestroyed) m_pDestroyed->push_back(m_strName);
  }
  std::string HumanReadable() override { return m_strName; }
  std::string HumanReadable(int) override { return std::string(); }
  void Update(quarvel::QVAgentInterface& agent) override {
    ++updates;
    // Counted before the callback, which may change what the agent sees.
    seen_count = static_cast<int>(agent.GetVisionList().size());
    if (on_update) on_update(agent);
  }
  bool Eval(int) override { return false; }
  bool Eval(int, quarvel::QVPerception&) override { return false; }
  bool IsOpUnary(int) override { return false; }
  // Hands back this object itself, so the result must not be deleted as if it were new.
  quarvel::QVPerception& CreateRandomTypePerception() override { return *this; }

  int updates = 0;
  // The value -1 means Update has not run yet, while 0 means it ran with an empty vision list.
  int seen_count = -1;
  std::function<void(quarvel::QVAgentInterface&)> on_update;

 private:
  std::vector<std::string>* m_pDestroyed;
};

class TestSchedule : public quarvel::QVSchedule {
 public:
  TestSchedule(std::vector<std::string>& log, std::string name, quarvel::QVTime start)
      : QVSchedule(start), m_Log(log) {
    m_strName = std::move(name);
  }
  TestSchedule(std::vector<std::string>& log, std::string name, quarvel::QVTime start, quarvel::QVTime repeat)
      : QVSchedule(start, repeat), m_Log(log) {
    m_strName = std::move(name);
  }
  // Executions and destructions share one log, so their order relative to each other can be
  // checked.
  ~TestSchedule() override { m_Log.push_back("~" + m_strName); }
  void Execute() override {
    m_Log.push_back(m_strName);
    if (on_execute) on_execute();
  }
  std::function<void()> on_execute;

 private:
  std::vector<std::string>& m_Log;
};

// The engine's generator, replayed independently of the library.
class ReferenceStream {
 public:
  explicit ReferenceStream(unsigned seed) : m_State(seed) {}
  // The state advances first, wrapping as unsigned arithmetic does, and bits 16 to 30 give a
  // result from 0 to 32767. Seed 1 makes the state 2745024, so the first result is 41.
  int Next() {
    m_State = m_State * 214013u + 2531011u;
    return static_cast<int>((m_State >> 16) & 0x7FFFu);
  }

 private:
  unsigned m_State;
};

}  // namespace quarvel_test

#endif
