#ifndef QUARVEL_NODELOOM_QVNLTHINKPLAN_H
#define QUARVEL_NODELOOM_QVNLTHINKPLAN_H

#include <cstddef>
#include <vector>

namespace quarvel {

class INLComponent;
class QVAgentInterface;
class QVNLBusyScope;
class QVNLConnection;
class QVNLGrid;

// The think step of a grid whose every component is exactly one of the
// library's six kinds, laid out in contiguous arrays: each cell knows its
// kind, so the native rules run without virtual calls, and each link knows
// its target and how its value arrives there, so no cell is looked up.
//
// The components keep all the state, as in the general walk, so the two can
// take over from each other between any two cells. The only calls that may
// run a script's code are a perception's GetValue and a proposal (CanExecute,
// Clone): a column holding such cells runs cell by cell, and after each such
// call the walk compares the grid revision and stops when it moved, leaving
// the rest of the step to the general walk. A column of computing components
// only, none of which links into the column itself, runs kind by kind and
// then passes its outputs on: nothing can tell the difference, since no
// value reaches a cell of the column while it runs.
class QVNLThinkPlan {
 public:
  static constexpr std::size_t kDone = static_cast<std::size_t>(-1);

  // Lays out the walk of the cells; false when a cell holds a component of
  // another kind (a script's subclass, say). The layout made last is kept
  // while it holds: the revision did not move since, and every component
  // lists the connections it listed then (a caller may change a list through
  // its reference without telling anyone).
  bool Build(const std::vector<INLComponent*>& cells, unsigned int n_width, unsigned int n_height,
             unsigned int n_alpha_layers, bool b_recursive);
  // The grid revision the layout was made at.
  unsigned long Revision() const { return m_nRevision; }

  // Reset of every cell (the step's start) or, between objects, of the alpha
  // cells.
  void ResetAll() const;
  void ResetAlpha() const;
  // The visible object's identifier to every component of column 0.
  void SetParameterValue(int n_id) const;
  // One pass over the alpha or the beta columns. kDone when it ran to the
  // end; otherwise the revision moved during the call at the returned cell,
  // whose output is not passed on yet. The caller checks that the grid still
  // exists before it reads anything of the layout again.
  std::size_t Run(QVNLGrid& r_grid, QVAgentInterface* p_interface, bool b_beta,
                  bool b_first_alpha_pass, const QVNLBusyScope& c_busy) const;
  INLComponent* ComponentAt(std::size_t n_cell) const { return m_Cells[n_cell].p_component; }
  // The cell's index in the grid's cell array.
  std::size_t IndexAt(std::size_t n_cell) const { return m_Cells[n_cell].n_index; }

 private:
  enum Kind : unsigned char { kThreshold, kMax, kNot, kMul, kPerception, kAction, kKinds };
  // How a link's value reaches its target: the target's AddInput as its kind
  // has it, or its recursive input.
  enum Rule : unsigned char { kAdd, kAddWhileAggregating, kMultiply, kRecursive, kRules };

  struct Cell {
    INLComponent* p_component;
    std::size_t n_index;
    // A cell-by-cell column's links of this cell: those to alpha targets,
    // then those to beta targets, each in list order.
    unsigned int n_first_link;
    unsigned int n_alpha_links_end;
    unsigned int n_links_end;
    Kind kind;
  };
  struct Link {
    INLComponent* p_source;
    INLComponent* p_target;
    float f_weight;
    Rule rule;
  };
  struct Column {
    std::size_t n_first_cell;
    std::size_t n_cells_end;
    bool b_by_kind;
    // A link of the layout queues recursive inputs on a cell of the column.
    bool b_waits;
    // By kind: the column's cells of kind k are m_Members[n_kind[k]] up to
    // m_Members[n_kind[k + 1]], and its links to targets of part p (alpha,
    // beta) arriving by rule r are m_Links[n_link[p * kRules + r]] up to the
    // next entry, in the order of the general walk.
    unsigned int n_kind[kMul + 2];
    unsigned int n_link[2 * kRules + 1];
  };

  // The grid a layout is made from.
  struct Geometry {
    const std::vector<INLComponent*>& cells;
    unsigned int n_width;
    unsigned int n_height;
    unsigned int n_alpha_layers;
    // The component in the link's destination cell, or null.
    INLComponent* TargetOf(const QVNLConnection& c_link) const;
    // 0 for a target in an alpha column, 1 for one in a beta column.
    int PartOf(const INLComponent& c_target) const;
  };

  static bool KindOf(const INLComponent& c_component, Kind& r_kind);
  bool Holds(const std::vector<INLComponent*>& cells) const;
  bool Lay(const std::vector<INLComponent*>& cells, unsigned int n_width, unsigned int n_height,
           unsigned int n_alpha_layers, bool b_recursive);
  // The steps of Lay for one column: its cells (false for a component of
  // another kind, in a cell or at a link's target), and its links, grouped
  // for a kind-by-kind run or listed cell by cell.
  bool LayCells(const Geometry& c_grid, unsigned int n_x, Column& r_column);
  void LayByKind(const Geometry& c_grid, Column& r_column);
  void LayCellByCell(const Geometry& c_grid, const Column& c_column);
  // How the link's value reaches its target, or false when it does not (the
  // target is empty, or the link points back without recursion).
  bool RuleOf(const Geometry& c_grid, const INLComponent& c_source, const QVNLConnection& c_link,
              INLComponent*& r_target, Rule& r_rule) const;
  static void Deliver(const Link& c_link, float f_value, bool b_aggregation);
  // Queued by the walk itself, where its layout expects it (uncounted).
  static void Queue(INLComponent* p_target, float f_value);
  // Which columns have inputs waiting now.
  void SeeWhatWaits() const;
  void RunByKind(const Column& c_column, bool b_first_alpha_pass) const;

  std::vector<Cell> m_Cells;
  std::vector<Column> m_Columns;
  std::vector<INLComponent*> m_Members;
  std::vector<Link> m_Links;
  // What Reset(false) does to the alpha cells: zero input and output (every
  // kind but an aggregating threshold component), and a product component
  // also waits for its first input again.
  std::vector<INLComponent*> m_ResetToZero;
  std::vector<INLComponent*> m_ResetProducts;
  // Every maximum and every product component, for the reset at the start.
  std::vector<INLComponent*> m_Maxima;
  std::vector<INLComponent*> m_Products;
  // The columns that recursive links end in, while laying out.
  std::vector<unsigned int> m_WaitingColumns;
  // Per column, whether a cell may have recursive inputs queued from outside
  // the walk, as last seen at the queue count m_nQueuedSeen.
  mutable std::vector<unsigned char> m_Waiting;
  mutable unsigned long m_nQueuedSeen = 0;
  std::size_t m_nAlphaColumns = 0;
  std::size_t m_nColumn0Cells = 0;
  bool m_bRecursive = true;
  unsigned long m_nRevision = 0;

  // What the layout was made from: the cell array, each listed connection
  // in cell and list order, and whether it could be laid out.
  const std::vector<INLComponent*>* m_pCells = nullptr;
  std::vector<const QVNLConnection*> m_Listed;
  bool m_bLaid = false;
  bool m_bMade = false;
};

}  // namespace quarvel

#endif
