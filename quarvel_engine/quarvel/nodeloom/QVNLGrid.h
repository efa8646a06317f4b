#ifndef QUARVEL_NODELOOM_QVNLGRID_H
#define QUARVEL_NODELOOM_QVNLGRID_H

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

#include "quarvel/nodeloom/qvnlrevision.h"

namespace quarvel {

class INLComponent;
class QVAction;
class QVAgentInterface;
class QVNLAction;
class QVNLBusyScope;
class QVNLConnection;
class QVNLThinkPlan;

// The body of a Nodeloom brain: columns x rows of cells, each holding at
// most one owned component, and the owned list of weighted, grouped
// connections between cells. The first (alpha) columns run once per visible
// object, the remaining (beta) columns once per think step.
//
// A component, perception or action of a script may change or destroy the
// grid, or the brain that owns it, while the grid calls it: what the grid
// destroys meanwhile is kept until its operation has ended, and an operation
// whose grid is destroyed by others stops there (see QVNLBusyScope).
//
// Every random choice draws from QVRand/RandomProbability in a fixed order,
// so a run seeded alike builds the same grids. Where a draw would take a
// value modulo zero (no rows, no beta columns, no groups, an empty range)
// it is not made; each operation says what it then does.
class QVNLGrid {
 public:
  QVNLGrid();
  virtual ~QVNLGrid();

  QVNLGrid(const QVNLGrid&) = delete;
  QVNLGrid& operator=(const QVNLGrid&) = delete;

  // A new empty grid, owned by the caller until a brain's SetGrid takes it.
  static QVNLGrid* Create();

  // Lays out a new array of empty cells; the components of the previous
  // array are destroyed, the connection list is kept.
  void GenerateEmpty(unsigned int n_alpha_layers, unsigned int n_beta_layers, unsigned int n_height);
  // Builds the grid from the lent prototype list; does nothing without one
  // or with an empty one. A cell that no prototype may fill stays empty. An
  // empty connection range (maximum one below minimum) draws nothing and
  // adds no connection.
  void GenerateRandom(unsigned int n_agent_id, unsigned int n_min_connections,
                      unsigned int n_max_connections, unsigned int n_alpha_middle_layers,
                      unsigned int n_beta_middle_layers, unsigned int n_min_height);
  unsigned int GetWidth() const { return m_nWidth; }
  unsigned int GetHeight() const { return m_nHeight; }

  // Takes ownership and puts the component into the cell, destroying the one
  // there (unless it is that very component). Outside the grid, for a null
  // pointer, or for a component held by another cell of this grid: false,
  // nothing changes and the caller keeps the component.
  bool AddComponent(INLComponent* p_component, unsigned int n_x, unsigned int n_y);
  // The cell's component, still the grid's; null for an empty cell or a
  // position outside the grid.
  INLComponent* GetComponent(unsigned int n_x, unsigned int n_y) const {
    return InGrid(n_x, n_y) ? m_pComponentArray[CellIndex(n_x, n_y)] : nullptr;
  }

  // Adds a connection, or updates weight and group of the one already at
  // these positions. False, changing nothing, outside the grid, against the
  // column rule, or with a weight outside [-1, 1] (NaN included).
  bool AddConnection(unsigned int x_orig, unsigned int y_orig, unsigned int x_dest,
                     unsigned int y_dest, float f_weight, unsigned int n_group);
  // Without rows or groups nothing is drawn or added; with no beta columns
  // a draw that falls on the beta space adds nothing.
  void AddRandomConnection();
  // The grid's own list of the connections it owns.
  std::list<QVNLConnection*>& GetConnectionList() { return m_Connections; }
  unsigned int GetMaxConnections() const { return m_nMaxConnections; }

  void SetRecursive(bool b_recursive) {
    m_bRecursive = b_recursive;
    QVNLChanged();
  }
  bool IsRecursive() const { return m_bRecursive; }
  void SetNumberOfGroups(unsigned int n_groups) { m_nNumberOfGroups = n_groups; }
  unsigned int GetNumberOfGroups() const { return m_nNumberOfGroups; }
  // Lent, not owned: the list must outlive its use by GenerateRandom.
  void SetRegisteredComponents(std::list<INLComponent*>* p_components) {
    m_pRegisteredComponents = p_components;
  }
  // The copies the last Compute proposed; the agent that received them may
  // have destroyed them since.
  std::list<QVAction*> GetActionList() const { return m_ActionList; }

  void PrintGrid();

  // One think step for the agent; false, changing nothing, without one. The
  // proposals are new copies that the grid does not own. A grid of the
  // library's own component kinds takes a prepared walk; one that holds a
  // script's component takes the general walk. Both give the same values,
  // proposals and calls in the same order.
  bool Compute(QVAgentInterface* p_interface);

  // A copy for agent n_target_id, owned by the caller.
  QVNLGrid* Clone(int n_target_id);
  // A child with this grid's size and components and whole connection
  // groups from either parent. A null other parent counts as one without
  // connections; connections whose group is not below this grid's number of
  // groups are left out. Owned by the caller.
  QVNLGrid* GroupCrossover(QVNLGrid* p_other_parent, int n_target_id);
  // Neither mutation uses n_agent_id. Without rows or groups an add draws
  // nothing more and adds nothing.
  void Mutate(unsigned int n_agent_id, unsigned int n_number_of_mutations);
  // Without rows or groups each mutation draws nothing and does nothing.
  void Mutate1(unsigned int n_agent_id, unsigned int n_number_of_mutations);
  // Cells outside the other grid (or of a null one) count as empty.
  double GetDistance(QVNLGrid* p_grid) const;

 private:
  friend class QVNodeloom;
  friend class QVNLThinkPlan;

  bool ValidPlaceForComponent(unsigned int n_x, unsigned int n_type) const;
  bool InGrid(unsigned int n_x, unsigned int n_y) const { return n_x < m_nWidth && n_y < m_nHeight; }
  std::size_t CellIndex(unsigned int n_x, unsigned int n_y) const {
    return static_cast<std::size_t>(n_x) * m_nHeight + n_y;
  }
  // Cell index just past column n_end_layer - 1, within the grid.
  std::size_t ColumnsEnd(unsigned int n_end_layer) const {
    return CellIndex(n_end_layer < m_nWidth ? n_end_layer : m_nWidth, 0);
  }
  bool HoldsComponent(const INLComponent* p_component) const;
  void DestroyComponents();
  // Places a component made for this grid; destroys it when refused.
  void PlaceNew(INLComponent* p_component, unsigned int n_x, unsigned int n_y);
  // A new grid of this one's layout and settings, components cloned for
  // n_target_id, and no connections yet; it stops cloning when this grid is
  // destroyed meanwhile.
  QVNLGrid* CloneWithoutConnections(int n_target_id, const QVNLBusyScope& c_busy);
  bool CanDrawConnection() const { return m_nHeight > 0 && m_nNumberOfGroups > 0; }
  // False when no connection could be chosen (see AddRandomConnection).
  bool SelectRandomConnection(unsigned int& n_x1, unsigned int& n_y1, unsigned int& n_x2,
                              unsigned int& n_y2);
  // The listed connection at these positions, or the list's end.
  std::list<QVNLConnection*>::iterator FindConnection(unsigned int x_orig, unsigned int y_orig,
                                                      unsigned int x_dest, unsigned int y_dest);
  // Unlinks, destroys and removes the connection at that place in the list.
  std::list<QVNLConnection*>::iterator EraseConnection(std::list<QVNLConnection*>::iterator it);

  // The think step for the brain: the proposals as the step left them,
  // taken before the step's end may destroy the grid; when the grid is
  // destroyed during the step, those made until then.
  std::list<QVAction*> ComputeProposals(QVAgentInterface* p_interface);
  void ThinkStep(QVAgentInterface* p_interface, const QVNLBusyScope& c_busy);
  // The prepared walk, or null: a script's component in the grid, or a
  // think step of this grid already running below this one.
  QVNLThinkPlan* TakePlan();

  // The general walk. Each answers false when the grid was destroyed
  // meanwhile; nothing of it may be touched then.
  bool Reset(unsigned int n_start_layer, unsigned int n_end_layer, bool b_reset_agregators,
             const QVNLBusyScope& c_busy);
  bool SetParameterValues(int n_id, const QVNLBusyScope& c_busy);
  // The columns of one pass, on the prepared walk while it holds (r_plan
  // becomes null when it stops), then on the general walk; r_links as for
  // PassOn.
  bool RunColumns(QVAgentInterface* p_interface, unsigned int n_start_layer, unsigned int n_end_layer,
                  bool b_first_alpha_pass, QVNLThinkPlan*& r_plan, std::vector<QVNLConnection*>& r_links,
                  const QVNLBusyScope& c_busy);
  bool ComputeGrid(QVAgentInterface* p_interface, std::size_t n_first_cell, unsigned int n_end_layer,
                   bool b_first_alpha_pass, std::vector<QVNLConnection*>& r_links, const QVNLBusyScope& c_busy);
  // Sends the component's output along its connections (r_links: room for
  // a copy of the list), or along one of them.
  bool PassOn(INLComponent* p_component, bool b_first_alpha_pass, std::vector<QVNLConnection*>& r_links,
              const QVNLBusyScope& c_busy);
  bool Send(INLComponent* p_component, const QVNLConnection* p_connection, bool b_first_alpha_pass,
            const QVNLBusyScope& c_busy);
  void ProposeAction(QVAgentInterface* p_interface, QVNLAction* p_action, float f_weight,
                     const QVNLBusyScope& c_busy);

  unsigned int m_nWidth = 0;
  unsigned int m_nHeight = 0;
  unsigned int m_nAlphaLayers = 0;
  unsigned int m_nBetaLayers = 0;
  // Column by column: cell (x, y) is element x * height + y.
  std::vector<INLComponent*> m_pComponentArray;
  std::list<QVNLConnection*> m_Connections;
  std::list<INLComponent*>* m_pRegisteredComponents = nullptr;
  std::list<QVAction*> m_ActionList;
  unsigned int m_nMaxAlphaConnections = 0;
  unsigned int m_nMaxBetaConnections = 0;
  unsigned int m_nMaxConnections = 0;
  float m_fAlphaConnectionsRatio = 0.0f;
  bool m_bRecursive = true;
  unsigned int m_nNumberOfGroups = 1;

  QVNLBusyScope* m_pBusy = nullptr;  // the innermost operation running on the grid
  // Where the brain's running step takes the proposals should the grid be
  // destroyed during it.
  std::list<QVAction*>* m_pProposalsOnEnd = nullptr;
  std::unique_ptr<QVNLThinkPlan> m_pPlan;
  bool m_bPlanInUse = false;
};

}  // namespace quarvel

#endif
