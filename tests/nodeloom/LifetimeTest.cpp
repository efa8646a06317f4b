// Destruction notices of the Nodeloom classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "NodeloomFixtures.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentMul.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNodeloom.h"
#include "quarvel/qvlifetime.h"

using namespace quarvel;
using nodeloom_test::TestAction;
using nodeloom_test::TestParamPerception;
using nodeloom_test::TestPerception;

namespace {

// What the listener saw: the address told and, when the test says how to
// read it, the class whose destructor was running then (typeid of an object
// under destruction names that class).
struct Told {
  const void* p_object;
  std::string str_class;
};

std::vector<Told>& ToldLog() {
  static std::vector<Told> told;
  return told;
}

std::function<std::string(const void*)>& ClassReader() {
  static std::function<std::string(const void*)> reader;
  return reader;
}

void Record(const void* p_object) {
  ToldLog().push_back({p_object, ClassReader() ? ClassReader()(p_object) : std::string()});
}

// Installs the recorder for one test and takes it away again.
struct NoticeRecorder {
  NoticeRecorder() {
    ToldLog().clear();
    ClassReader() = nullptr;
    QVSetDestroyNotice(&Record);
  }
  ~NoticeRecorder() {
    QVSetDestroyNotice(nullptr);
    ClassReader() = nullptr;
  }
  template <class Base>
  void ReadClassAs() {
    ClassReader() = [](const void* p) { return std::string(typeid(*static_cast<const Base*>(p)).name()); };
  }
};

template <class T>
std::string Name() {
  return typeid(T).name();
}

// Each class tells its end first thing in its destructor: the most-derived
// class first and every base after it, all with the one address. A test's
// own subclass tells nothing, so its chain starts at the library's class.
template <class Base>
void ExpectChain(const std::function<Base*()>& make, const std::vector<std::string>& chain) {
  NoticeRecorder recorder;
  recorder.ReadClassAs<Base>();
  Base* p_object = make();
  delete p_object;
  const std::vector<Told> told = ToldLog();
  ASSERT_GE(told.size(), chain.size()) << chain.front();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(told[i].p_object, static_cast<const void*>(p_object)) << chain.front() << " notice " << i;
    EXPECT_EQ(told[i].str_class, chain[i]) << chain.front() << " notice " << i;
  }
  // Whatever the engine's own bases add comes after and tells the same address.
  for (const Told& t : told) EXPECT_EQ(t.p_object, static_cast<const void*>(p_object)) << chain.front();
}

TEST(DestroyNotice, EveryComponentKindTellsItsEnd) {
  const std::string base = Name<INLComponent>();
  const struct {
    std::function<INLComponent*()> make;
    std::vector<std::string> chain;
  } cases[] = {
      {[] { return new INLComponent(); }, {base}},
      {[] { return new QVNLComponentThreshold(); }, {Name<QVNLComponentThreshold>(), base}},
      {[] { return new QVNLComponentMax(); }, {Name<QVNLComponentMax>(), base}},
      {[] { return new QVNLComponentNot(); }, {Name<QVNLComponentNot>(), base}},
      {[] { return new QVNLComponentMul(); }, {Name<QVNLComponentMul>(), base}},
      {[] { return new QVNLComponentPerception(); }, {Name<QVNLComponentPerception>(), base}},
      {[] { return new QVNLComponentAction(); }, {Name<QVNLComponentAction>(), base}},
  };
  for (const auto& c : cases) ExpectChain<INLComponent>(c.make, c.chain);
}

TEST(DestroyNotice, GridPerceptionsActionsConnectionsGridAndBrainTellTheirEnd) {
  ExpectChain<QVNLPerception>([] { return new TestPerception("p"); }, {Name<QVNLPerception>()});
  ExpectChain<QVNLPerception>([] { return new TestParamPerception("q"); },
                              {Name<QVNLPerceptionWithParameter>(), Name<QVNLPerception>()});
  ExpectChain<QVNLAction>([] { return new TestAction("a"); }, {Name<QVNLAction>()});
  ExpectChain<QVNLConnection>([] { return new QVNLConnection(); }, {Name<QVNLConnection>()});
  ExpectChain<QVNLGrid>([] { return new QVNLGrid(); }, {Name<QVNLGrid>()});
  ExpectChain<QVBrain>([] { return QVNodeloom::Create(1); }, {Name<QVNodeloom>()});
}

// A brain's end tells the end of all it owns: prototypes, grid, the grid's
// components and connections; the brain itself comes first.
TEST(DestroyNotice, BrainTellsTheEndOfEverythingItOwns) {
  QVNodeloom* brain = QVNodeloom::Create(1);
  INLComponent* prototype = new QVNLComponentThreshold();
  brain->RegisterComponent(prototype);
  QVNLGrid* grid = new QVNLGrid();
  brain->SetGrid(grid);
  grid->GenerateEmpty(1, 1, 1);
  INLComponent* first = new QVNLComponentThreshold();
  INLComponent* second = new QVNLComponentNot();
  grid->AddComponent(first, 0, 0);
  grid->AddComponent(second, 1, 0);
  ASSERT_TRUE(grid->AddConnection(0, 0, 1, 0, 0.5f, 0));
  const void* connection = grid->GetConnectionList().front();

  NoticeRecorder recorder;
  delete brain;
  std::vector<const void*> told;
  for (const Told& t : ToldLog()) told.push_back(t.p_object);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), static_cast<const void*>(brain));
  for (const void* owned : {static_cast<const void*>(prototype), static_cast<const void*>(grid),
                            static_cast<const void*>(first), static_cast<const void*>(second),
                            connection}) {
    EXPECT_NE(std::find(told.begin(), told.end(), owned), told.end()) << owned;
  }
}

}  // namespace
