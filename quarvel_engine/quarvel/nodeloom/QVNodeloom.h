#ifndef QUARVEL_NODELOOM_QVNODELOOM_H
#define QUARVEL_NODELOOM_QVNODELOOM_H

#include <list>

#include "quarvel/QVBrain.h"

namespace quarvel {

class INLComponent;
class QVNLBusyScope;
class QVNLGrid;

// The library's own brain: owns one grid and the prototype components from
// which grids are generated, and thinks by running the grid over what its
// agent sees. It makes no choice among the proposals. Without a grid the
// operations that need one return 0 or do nothing.
//
// A script's component may replace or destroy the brain, or its grid, while
// the brain thinks or copies: what the brain owned then lives on until that
// operation has ended (see QVNLBusyScope), and the operation touches nothing
// of a brain that is gone.
class QVNodeloom : public QVBrain {
 public:
  QVNodeloom() = default;
  // Destroys the prototypes in list order, then the grid; while a Nodeloom
  // operation runs, once it has ended.
  ~QVNodeloom() override;

  QVNodeloom(const QVNodeloom&) = delete;
  QVNodeloom& operator=(const QVNodeloom&) = delete;

  // A copy for agent n_target_id: prototypes and grid cloned for it, owned
  // by the caller and installed in no agent yet.
  QVBrain* Clone(int n_target_id) override;
  // The action copies the grid proposed, in proposal order; empty without a
  // grid or an agent interface. The copies are the caller's: the agent
  // destroys them after using them.
  std::list<QVAction*> Think() override;

  // A new brain, owned by the caller until an agent's SetBrain takes it.
  static QVNodeloom* Create(unsigned int n_owner_id);
  // Null when the brain is not a Nodeloom brain.
  static QVNodeloom* Cast(QVBrain* p_brain);

  // The brain owns the prototype from then on; registering one twice is
  // ignored.
  void RegisterComponent(INLComponent* p_component);
  // A copy of the list; the prototypes stay the brain's.
  std::list<INLComponent*> GetRegisteredComponentsList() const { return m_RegisteredComponents; }
  // Takes the grid over and lends it the prototype list; the previous grid
  // is destroyed unless it is the same one (once it has finished, when it is
  // computing).
  void SetGrid(QVNLGrid* p_grid);
  // Still the brain's.
  QVNLGrid* GetGrid() const { return m_pGrid; }
  void SetOwnerID(unsigned int n_owner_id) { m_nOwnerID = n_owner_id; }
  unsigned int GetNumberOfConnections() const;

  // A child brain: this brain's prototypes, and the crossover of the two
  // grids (an other parent without a grid gives no connections), owned by
  // the caller.
  QVNodeloom* GroupCrossover(QVNodeloom* p_other_parent, int n_target_id);
  void Mutate(unsigned int n_agent_id, unsigned int n_number_of_mutations);
  // 0 without a grid; an other brain without a grid counts as empty.
  double GetDistance(QVNodeloom* p_nodeloom) const;
  void Print();

 protected:
  QVNLGrid* m_pGrid = nullptr;
  std::list<INLComponent*> m_RegisteredComponents;
  unsigned int m_nOwnerID = 0;

 private:
  // A new brain for n_target_id with this brain's prototypes cloned for it;
  // it stops cloning when this brain is destroyed meanwhile.
  QVNodeloom* CloneWithoutGrid(int n_target_id, const QVNLBusyScope& c_busy) const;

  QVNLBusyScope* m_pBusy = nullptr;  // the innermost copy running on the brain
};

}  // namespace quarvel

#endif
