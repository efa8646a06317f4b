/*
 * Flattens a grid's components and connections into arrays and walks them with direct calls
 * instead of virtual ones. Build keeps the previous layout while Holds finds it current and
 * otherwise lays cells, columns and links anew; it answers false when a component's exact class is
 * not one of the six known. The resets, SetParameterValue and Run work on that layout, so they
 * need a Build that answered true. Weights, rules and pointers are stored copies, so the layout is
 * good only while the revision stands still. Run stops early when a perception or action moves it.
 */
#include "quarvel/nodeloom/QVNLThinkPlan.h"

#include <typeinfo>

#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentMul.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/qvnlrevision.h"

namespace quarvel {

namespace {

// These casts check nothing at run time; each is valid only for a component that KindOf has
// reported as that kind.
QVNLComponentThreshold* AsThreshold(INLComponent* p) { return static_cast<QVNLComponentThreshold*>(p); }
QVNLComponentMax* AsMax(INLComponent* p) { return static_cast<QVNLComponentMax*>(p); }
QVNLComponentNot* AsNot(INLComponent* p) { return static_cast<QVNLComponentNot*>(p); }
QVNLComponentMul* AsMul(INLComponent* p) { return static_cast<QVNLComponentMul*>(p); }
QVNLComponentPerception* AsPerception(INLComponent* p) { return static_cast<QVNLComponentPerception*>(p); }
QVNLComponentAction* AsAction(INLComponent* p) { return static_cast<QVNLComponentAction*>(p); }

// Whether the threshold component sums only while aggregating; its
// SetAggregator moves the grid revision.
struct ThresholdAggregation : QVNLComponentThreshold {
  // Naming the member through the derived class gives access to it if protected, while the
  // resulting member pointer still applies to a plain threshold component. No object is ever
  // treated as a ThresholdAggregation.
  static bool Of(const QVNLComponentThreshold& c) { return c.*(&ThresholdAggregation::m_bAggregator); }
};

}  // namespace

// The exact class, not a kind it derives from: a subclass may override any
// of the operations that the walk runs natively.
bool QVNLThinkPlan::KindOf(const INLComponent& c_component, Kind& r_kind) {
  // The position in this table is cast to Kind below, so the order here must follow the
  // enumerators.
  static const std::type_info* const kinds[kKinds] = {
      &typeid(QVNLComponentThreshold), &typeid(QVNLComponentMax),        &typeid(QVNLComponentNot),
      &typeid(QVNLComponentMul),       &typeid(QVNLComponentPerception), &typeid(QVNLComponentAction)};
  const std::type_info& type = typeid(c_component);
  // The same object names the same class mostly; comparing the names as
  // well covers a class whose type information is held twice.
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < kKinds; ++k) {
      if (pass == 0 ? &type == kinds[k] : type == *kinds[k]) {
        r_kind = static_cast<Kind>(k);
        return true;
      }
    }
  }
  return false;
}

bool QVNLThinkPlan::Holds(const std::vector<INLComponent*>& cells) const {
  // The cheap tests come first, then the links are compared by pointer and in order, so an added,
  // removed or moved link is noticed. Weights and grid size are not compared: changes to them
  // count only through the revision.
  if (!m_bMade || m_pCells != &cells || m_nRevision != QVNLRevision()) return false;
  std::size_t n = 0;
  for (INLComponent* component : cells) {
    if (!component) continue;
    for (const QVNLConnection* link : component->GetConnectionList()) {
      if (n == m_Listed.size() || m_Listed[n++] != link) return false;
    }
  }
  return n == m_Listed.size();
}

bool QVNLThinkPlan::Build(const std::vector<INLComponent*>& cells, unsigned int n_width,
                          unsigned int n_height, unsigned int n_alpha_layers, bool b_recursive) {
  // A refusal is remembered as well: a grid with a component of another class answers false again
  // without a new attempt until something changes. For that, Lay takes the revision before it can
  // fail.
  if (Holds(cells)) return m_bLaid;
  m_pCells = &cells;
  m_bMade = true;
  m_Listed.clear();
  for (INLComponent* component : cells) {
    if (!component) continue;
    for (const QVNLConnection* link : component->GetConnectionList()) m_Listed.push_back(link);
  }
  m_bLaid = Lay(cells, n_width, n_height, n_alpha_layers, b_recursive);
  return m_bLaid;
}

bool QVNLThinkPlan::Lay(const std::vector<INLComponent*>& cells, unsigned int n_width,
                        unsigned int n_height, unsigned int n_alpha_layers, bool b_recursive) {
  m_Cells.clear();
  m_Columns.clear();
  m_Members.clear();
  m_Links.clear();
  m_ResetToZero.clear();
  m_ResetProducts.clear();
  m_Maxima.clear();
  m_Products.clear();
  m_WaitingColumns.clear();
  m_nRevision = QVNLRevision();
  m_bRecursive = b_recursive;
  m_nAlphaColumns = n_alpha_layers < n_width ? n_alpha_layers : n_width;
  m_nColumn0Cells = 0;
  const Geometry grid{cells, n_width, n_height, n_alpha_layers};

  for (unsigned int x = 0; x < n_width; ++x) {
    Column column{m_Cells.size(), 0, true, false, {}, {}};
    if (!LayCells(grid, x, column)) return false;
    if (column.b_by_kind) LayByKind(grid, column);
    else LayCellByCell(grid, column);
    m_Columns.push_back(column);
  }
  // A recursive link may end in its own column, which is not yet in m_Columns while its links are
  // laid, so the marking waits until the loop has ended. A column listed twice is just marked
  // twice.
  for (unsigned int x : m_WaitingColumns) {
    if (x < m_Columns.size()) m_Columns[x].b_waits = true;
  }
  // Each column starts as waiting, so inputs queued before this layout was made are looked for on
  // its first pass.
  m_Waiting.assign(m_Columns.size(), 1);
  return true;
}

INLComponent* QVNLThinkPlan::Geometry::TargetOf(const QVNLConnection& c_link) const {
  if (c_link.GetXDest() >= n_width || c_link.GetYDest() >= n_height) return nullptr;
  return cells[static_cast<std::size_t>(c_link.GetXDest()) * n_height + c_link.GetYDest()];
}

int QVNLThinkPlan::Geometry::PartOf(const INLComponent& c_target) const {
  return c_target.GetX() >= n_alpha_layers ? 1 : 0;
}

bool QVNLThinkPlan::RuleOf(const Geometry& c_grid, const INLComponent& c_source, const QVNLConnection& c_link,
                           INLComponent*& r_target, Rule& r_rule) const {
  r_target = c_grid.TargetOf(c_link);
  if (!r_target) return false;
  // A link to the same or an earlier column is recursive: from column 3, targets in columns 3 and
  // 1 get queued inputs and one in column 4 gets a direct input. With recursion off the recursive
  // ones are left out of the layout.
  if (!(r_target->GetX() > c_source.GetX())) {
    r_rule = kRecursive;
    return m_bRecursive;
  }
  Kind kind;
  // The answer can be ignored: LayCells has already checked the targets of this column's links and
  // ended the layout if one was of no known kind, so kind is set here.
  KindOf(*r_target, kind);
  r_rule = kind == kMul ? kMultiply
           : kind == kThreshold && ThresholdAggregation::Of(*AsThreshold(r_target)) ? kAddWhileAggregating
                                                                                   : kAdd;
  return true;
}

bool QVNLThinkPlan::LayCells(const Geometry& c_grid, unsigned int n_x, Column& r_column) {
  for (unsigned int y = 0; y < c_grid.n_height; ++y) {
    const std::size_t index = static_cast<std::size_t>(n_x) * c_grid.n_height + y;
    INLComponent* component = c_grid.cells[index];
    if (!component) continue;
    Cell cell{component, index, 0, 0, 0, kThreshold};
    if (!KindOf(*component, cell.kind)) return false;
    // Running by kind computes the whole column before it sends anything. That does not suit
    // perceptions and actions, after which Run must check the revision, nor a link inside the
    // column, whose queued value a later cell takes up in the same pass.
    if (cell.kind == kPerception || cell.kind == kAction) r_column.b_by_kind = false;
    for (const QVNLConnection* link : component->GetConnectionList()) {
      INLComponent* target = c_grid.TargetOf(*link);
      if (!target) continue;
      Kind target_kind;
      if (!KindOf(*target, target_kind)) return false;
      if (link->GetXDest() == n_x) r_column.b_by_kind = false;
    }
    if (cell.kind == kMax) m_Maxima.push_back(component);
    if (cell.kind == kMul) m_Products.push_back(component);
    // These two lists serve ResetAlpha. An aggregating threshold goes on neither, so its input
    // survives that reset; a product has its own reset and is kept apart.
    if (n_x < c_grid.n_alpha_layers) {
      if (cell.kind == kMul) {
        m_ResetProducts.push_back(component);
      } else if (cell.kind != kThreshold || !ThresholdAggregation::Of(*AsThreshold(component))) {
        m_ResetToZero.push_back(component);
      }
    }
    if (n_x == 0) ++m_nColumn0Cells;
    m_Cells.push_back(cell);
  }
  r_column.n_cells_end = m_Cells.size();
  return true;
}

void QVNLThinkPlan::LayByKind(const Geometry& c_grid, Column& r_column) {
  for (int kind = kThreshold; kind <= kMul; ++kind) {
    // Kind k occupies the members from n_kind[k] up to n_kind[k + 1]. For a first column holding
    // threshold, not, threshold, the five bounds are 0, 2, 2, 3, 3: two thresholds, no maximum,
    // one not, no product.
    r_column.n_kind[kind] = static_cast<unsigned int>(m_Members.size());
    for (std::size_t k = r_column.n_first_cell; k < r_column.n_cells_end; ++k) {
      if (m_Cells[k].kind == kind) m_Members.push_back(m_Cells[k].p_component);
    }
  }
  r_column.n_kind[kMul + 1] = static_cast<unsigned int>(m_Members.size());
  // A target receives from one part and by one rule only, so grouping the
  // links by both keeps each target's inputs in their order.
  for (int part = 0; part < 2; ++part) {
    for (int rule = 0; rule < kRules; ++rule) {
      r_column.n_link[part * kRules + rule] = static_cast<unsigned int>(m_Links.size());
      for (std::size_t k = r_column.n_first_cell; k < r_column.n_cells_end; ++k) {
        INLComponent* source = m_Cells[k].p_component;
        for (const QVNLConnection* link : source->GetConnectionList()) {
          INLComponent* target = nullptr;
          Rule r = kAdd;
          if (!RuleOf(c_grid, *source, *link, target, r) || r != rule || c_grid.PartOf(*target) != part) continue;
          m_Links.push_back({source, target, link->GetWeight(), r});
          if (r == kRecursive) m_WaitingColumns.push_back(link->GetXDest());
        }
      }
    }
  }
  r_column.n_link[2 * kRules] = static_cast<unsigned int>(m_Links.size());
}

void QVNLThinkPlan::LayCellByCell(const Geometry& c_grid, const Column& c_column) {
  for (std::size_t k = c_column.n_first_cell; k < c_column.n_cells_end; ++k) {
    Cell& cell = m_Cells[k];
    cell.n_first_link = static_cast<unsigned int>(m_Links.size());
    // Links into alpha columns are stored before those into beta columns, so one bound,
    // n_alpha_links_end, lets the first alpha pass stop short of the beta targets.
    for (int part = 0; part < 2; ++part) {
      for (const QVNLConnection* link : cell.p_component->GetConnectionList()) {
        INLComponent* target = nullptr;
        Rule r = kAdd;
        if (!RuleOf(c_grid, *cell.p_component, *link, target, r) || c_grid.PartOf(*target) != part) continue;
        m_Links.push_back({cell.p_component, target, link->GetWeight(), r});
        if (r == kRecursive) m_WaitingColumns.push_back(link->GetXDest());
      }
      if (part == 0) cell.n_alpha_links_end = static_cast<unsigned int>(m_Links.size());
    }
    cell.n_links_end = static_cast<unsigned int>(m_Links.size());
  }
}

void QVNLThinkPlan::ResetAll() const {
  // Reset(true) zeroes input and output of every kind (aggregators
  // included); a maximum component also forgets its maximum, a product
  // component waits for its first input again.
  for (const Cell& cell : m_Cells) cell.p_component->INLComponent::Reset(true);
  for (INLComponent* component : m_Maxima) AsMax(component)->QVNLComponentMax::Reset(true);
  for (INLComponent* component : m_Products) AsMul(component)->QVNLComponentMul::Reset(true);
}

void QVNLThinkPlan::SeeWhatWaits() const {
  // The count is taken together with the scan, so RunByKind repeats the scan only after the count
  // has moved again.
  m_nQueuedSeen = QVNLQueued();
  for (std::size_t x = 0; x < m_Columns.size(); ++x) {
    const Column& column = m_Columns[x];
    m_Waiting[x] = 0;
    for (std::size_t k = column.n_first_cell; k < column.n_cells_end; ++k) {
      if (!m_Cells[k].p_component->m_RecursiveInputList.empty()) m_Waiting[x] = 1;
    }
  }
}

void QVNLThinkPlan::ResetAlpha() const {
  for (INLComponent* component : m_ResetToZero) component->INLComponent::Reset(false);
  for (INLComponent* component : m_ResetProducts) AsMul(component)->QVNLComponentMul::Reset(false);
}

void QVNLThinkPlan::SetParameterValue(int n_id) const {
  // m_Cells is filled column by column, so its first m_nColumn0Cells elements are exactly the
  // occupied cells of column 0.
  for (std::size_t k = 0; k < m_nColumn0Cells; ++k) {
    INLComponent* component = m_Cells[k].p_component;
    if (m_Cells[k].kind == kPerception) {
      AsPerception(component)->QVNLComponentPerception::SetParameterValue(n_id);
    } else {
      component->INLComponent::SetParameterValue(n_id);
    }
  }
}

void QVNLThinkPlan::Queue(INLComponent* p_target, float f_value) {
  // Nothing is counted here; the b_waits mark set by Lay is what makes RunByKind look for values
  // queued this way.
  p_target->m_RecursiveInputList.push_back(f_value);
}

void QVNLThinkPlan::Deliver(const Link& c_link, float f_value, bool b_aggregation) {
  switch (c_link.rule) {
    case kAdd: c_link.p_target->INLComponent::AddInput(f_value, b_aggregation); break;
    case kAddWhileAggregating:
      if (b_aggregation) c_link.p_target->INLComponent::AddInput(f_value, b_aggregation);
      break;
    case kMultiply: AsMul(c_link.p_target)->QVNLComponentMul::AddInput(f_value, b_aggregation); break;
    default: Queue(c_link.p_target, f_value); break;
  }
}

void QVNLThinkPlan::RunByKind(const Column& c_column, bool b_first_alpha_pass) const {
  if (m_bRecursive) {
    // Only the walk's own links queue inputs on the column's cells unless the
    // count shows inputs queued from outside; none of the column's links ends
    // in the column, so it waits for nothing once its inputs are processed.
    if (QVNLQueued() != m_nQueuedSeen) SeeWhatWaits();
    // The index comes from the address, so c_column must be an element of m_Columns and not a
    // copy.
    const std::size_t x = static_cast<std::size_t>(&c_column - m_Columns.data());
    if (c_column.b_waits || m_Waiting[x]) {
      for (std::size_t k = c_column.n_first_cell; k < c_column.n_cells_end; ++k) {
        INLComponent* component = m_Cells[k].p_component;
        if (!component->m_RecursiveInputList.empty()) component->INLComponent::ProcessRescursiveInputs();
      }
      m_Waiting[x] = 0;
    }
  }
  // Computing kind by kind instead of from top to bottom changes no result, because no link ends
  // inside such a column and its cells cannot feed each other.
  INLComponent* const* members = m_Members.data();
  const unsigned int* kind = c_column.n_kind;
  for (unsigned int i = kind[kThreshold]; i < kind[kThreshold + 1]; ++i) {
    AsThreshold(members[i])->QVNLComponentThreshold::Compute();
  }
  for (unsigned int i = kind[kMax]; i < kind[kMax + 1]; ++i) AsMax(members[i])->QVNLComponentMax::Compute();
  for (unsigned int i = kind[kNot]; i < kind[kNot + 1]; ++i) AsNot(members[i])->QVNLComponentNot::Compute();
  for (unsigned int i = kind[kMul]; i < kind[kMul + 1]; ++i) AsMul(members[i])->QVNLComponentMul::Compute();

  const Link* links = m_Links.data();
  const unsigned int* link = c_column.n_link;
  // During the first alpha pass the beta targets get nothing, and only then do aggregating
  // thresholds receive input. Later passes skip that range, as Deliver does for the same rule.
  const int parts = b_first_alpha_pass ? 1 : 2;
  for (int part = 0; part < parts; ++part) {
    const unsigned int* at = link + part * kRules;
    for (unsigned int l = at[kAdd]; l < at[kAdd + 1]; ++l) {
      links[l].p_target->INLComponent::AddInput(links[l].p_source->GetOutput() * links[l].f_weight, false);
    }
    if (b_first_alpha_pass) {
      for (unsigned int l = at[kAddWhileAggregating]; l < at[kAddWhileAggregating + 1]; ++l) {
        links[l].p_target->INLComponent::AddInput(links[l].p_source->GetOutput() * links[l].f_weight, true);
      }
    }
    for (unsigned int l = at[kMultiply]; l < at[kMultiply + 1]; ++l) {
      AsMul(links[l].p_target)
          ->QVNLComponentMul::AddInput(links[l].p_source->GetOutput() * links[l].f_weight, b_first_alpha_pass);
    }
    for (unsigned int l = at[kRecursive]; l < at[kRecursive + 1]; ++l) {
      Queue(links[l].p_target, links[l].p_source->GetOutput() * links[l].f_weight);
    }
  }
}

std::size_t QVNLThinkPlan::Run(QVNLGrid& r_grid, QVAgentInterface* p_interface, bool b_beta,
                               bool b_first_alpha_pass, const QVNLBusyScope& c_busy) const {
  // Kept apart from the layout: after a call that may run a script's code
  // the layout is not read until the revision shows it still holds (a
  // destroyed grid takes its layout with it).
  const unsigned long revision = m_nRevision;
  // With 2 alpha columns out of 5, an alpha pass covers columns 0 and 1 and a beta pass columns 2
  // to 4. When the alpha columns fill the width, a beta pass has nothing to do.
  const std::size_t columns_begin = b_beta ? m_nAlphaColumns : 0;
  const std::size_t columns_end = b_beta ? m_Columns.size() : m_nAlphaColumns;
  for (std::size_t x = columns_begin; x < columns_end; ++x) {
    const Column& column = m_Columns[x];
    if (column.b_by_kind) {
      RunByKind(column, b_first_alpha_pass);
      continue;
    }
    for (std::size_t k = column.n_first_cell; k < column.n_cells_end; ++k) {
      const Cell& cell = m_Cells[k];
      INLComponent* component = cell.p_component;
      // Queued inputs are taken up just before the cell computes. A value sent from row 1 to row 3
      // of the same column therefore counts in this pass, while one from row 3 to row 1 waits for
      // the next.
      if (m_bRecursive && !component->m_RecursiveInputList.empty()) {
        component->INLComponent::ProcessRescursiveInputs();
      }
      switch (cell.kind) {
        case kThreshold: AsThreshold(component)->QVNLComponentThreshold::Compute(); break;
        case kMax: AsMax(component)->QVNLComponentMax::Compute(); break;
        case kNot: AsNot(component)->QVNLComponentNot::Compute(); break;
        case kMul: AsMul(component)->QVNLComponentMul::Compute(); break;
        case kPerception:
          AsPerception(component)->QVNLComponentPerception::Compute();
          // The result is a position in m_Cells, not in the grid's array. This cell has computed
          // by then but has not sent its output. Only locals are read on this path, since the plan
          // itself may be gone.
          if (QVNLRevision() != revision) return k;
          break;
        case kAction:
          // Without an action nothing is proposed, but the cell's links are still served below.
          if (QVNLAction* action = AsAction(component)->QVNLComponentAction::Compute()) {
            r_grid.ProposeAction(p_interface, action, component->GetOutput(), c_busy);
            if (QVNLRevision() != revision) return k;
          }
          break;
        default: break;
      }
      const float output = component->GetOutput();
      const Link* link = m_Links.data() + cell.n_first_link;
      const Link* links_end = m_Links.data() + (b_first_alpha_pass ? cell.n_alpha_links_end : cell.n_links_end);
      for (; link != links_end; ++link) Deliver(*link, output * link->f_weight, b_first_alpha_pass);
    }
  }
  return kDone;
}

}  // namespace quarvel
