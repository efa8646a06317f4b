#include "quarvel/nodeloom/QVNLGrid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "quarvel/QVAgentInterface.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLAction.h"
#include "quarvel/nodeloom/QVNLBusyScope.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLThinkPlan.h"
#include "quarvel/qvlifetime.h"
#include "quarvel/qvoutput.h"
#include "quarvel/qvrandom.h"

namespace quarvel {

namespace {

// The generator's next value modulo n, in unsigned arithmetic; n > 0.
unsigned int RandMod(unsigned int n) { return static_cast<unsigned int>(QVRand()) % n; }

bool NextRandIsEven() { return QVRand() % 2 == 0; }

}  // namespace

QVNLGrid::QVNLGrid() = default;

QVNLGrid::~QVNLGrid() {
  QVNotifyDestroyed(this);
  QVNLBusyScope::Forget(this);
  QVNLBusyScope::MarkGone(m_pBusy);
  QVNLChanged();
  DestroyComponents();
  std::list<QVNLConnection*> connections;
  connections.swap(m_Connections);
  for (QVNLConnection* connection : connections) QVNLBusyScope::Dispose(connection);
  // The proposed copies belong to the agent that received them, or that
  // the brain's step still running hands them to.
  if (m_pProposalsOnEnd) m_pProposalsOnEnd->swap(m_ActionList);
  m_ActionList.clear();
}

QVNLGrid* QVNLGrid::Create() { return new QVNLGrid(); }

void QVNLGrid::DestroyComponents() {
  // Taken out first: a script's component may act on the grid as it ends.
  std::vector<INLComponent*> components;
  components.swap(m_pComponentArray);
  QVNLChanged();
  for (INLComponent* component : components) QVNLBusyScope::Dispose(component);
}

void QVNLGrid::GenerateEmpty(unsigned int n_alpha_layers, unsigned int n_beta_layers,
                             unsigned int n_height) {
  DestroyComponents();
  m_nWidth = n_alpha_layers + n_beta_layers;
  m_nHeight = n_height;
  m_nAlphaLayers = n_alpha_layers;
  m_nBetaLayers = n_beta_layers;

  const unsigned int cells_per_pair = n_height * n_height;
  m_nMaxAlphaConnections = 0;
  for (unsigned int k = 1; k < n_alpha_layers; ++k) {
    m_nMaxAlphaConnections += (m_nWidth - k) * cells_per_pair;
  }
  const unsigned int beta_cells = n_beta_layers * n_height;
  m_nMaxBetaConnections = beta_cells * beta_cells;
  m_nMaxConnections = m_nMaxAlphaConnections + m_nMaxBetaConnections;
  // 0 / 0 gives NaN, which never selects the alpha space.
  m_fAlphaConnectionsRatio = static_cast<float>(static_cast<double>(m_nMaxAlphaConnections) /
                                                static_cast<double>(m_nMaxConnections));

  m_pComponentArray.assign(static_cast<std::size_t>(m_nWidth) * m_nHeight, nullptr);
  QVNLChanged();
}

bool QVNLGrid::ValidPlaceForComponent(unsigned int n_x, unsigned int n_type) const {
  if (n_type == INLComponent::VANILLA) return true;
  if (n_type == INLComponent::AGREGATOR) return n_x < m_nAlphaLayers;
  return false;
}

bool QVNLGrid::HoldsComponent(const INLComponent* p_component) const {
  // A placed component carries its cell's position.
  return GetComponent(p_component->GetX(), p_component->GetY()) == p_component;
}

bool QVNLGrid::AddComponent(INLComponent* p_component, unsigned int n_x, unsigned int n_y) {
  if (!p_component || !InGrid(n_x, n_y)) return false;
  INLComponent*& cell = m_pComponentArray[CellIndex(n_x, n_y)];
  if (cell != p_component) {
    // Owned twice it would be destroyed twice.
    if (HoldsComponent(p_component)) return false;
    INLComponent* previous = cell;
    cell = p_component;
    QVNLChanged();
    QVNLBusyScope::Dispose(previous);
  }
  p_component->SetX(n_x);
  p_component->SetY(n_y);
  return true;
}

void QVNLGrid::PlaceNew(INLComponent* p_component, unsigned int n_x, unsigned int n_y) {
  if (p_component && !AddComponent(p_component, n_x, n_y) && !HoldsComponent(p_component)) {
    delete p_component;
  }
}

std::list<QVNLConnection*>::iterator QVNLGrid::FindConnection(unsigned int x_orig,
                                                              unsigned int y_orig,
                                                              unsigned int x_dest,
                                                              unsigned int y_dest) {
  return std::find_if(m_Connections.begin(), m_Connections.end(), [&](const QVNLConnection* c) {
    return c->GetXOrig() == x_orig && c->GetYOrig() == y_orig && c->GetXDest() == x_dest &&
           c->GetYDest() == y_dest;
  });
}

bool QVNLGrid::AddConnection(unsigned int x_orig, unsigned int y_orig, unsigned int x_dest,
                             unsigned int y_dest, float f_weight, unsigned int n_group) {
  if (!InGrid(x_orig, y_orig) || !InGrid(x_dest, y_dest)) return false;
  const bool alpha_origin = x_orig < m_nAlphaLayers;
  if (alpha_origin && x_dest <= x_orig) return false;
  if (!alpha_origin && x_dest < m_nAlphaLayers) return false;
  if (!(f_weight >= -1.0f && f_weight <= 1.0f)) return false;

  const auto existing = FindConnection(x_orig, y_orig, x_dest, y_dest);
  if (existing != m_Connections.end()) {
    (*existing)->SetWeight(f_weight);
    (*existing)->SetGroup(n_group);
    return true;
  }
  QVNLConnection* connection = QVNLConnection::Create();
  connection->Init(x_orig, y_orig, x_dest, y_dest, f_weight, n_group);
  m_Connections.push_back(connection);
  if (INLComponent* origin = GetComponent(x_orig, y_orig)) origin->AddConnection(connection);
  return true;
}

std::list<QVNLConnection*>::iterator QVNLGrid::EraseConnection(
    std::list<QVNLConnection*>::iterator it) {
  QVNLConnection* connection = *it;
  if (INLComponent* origin = GetComponent(connection->GetXOrig(), connection->GetYOrig())) {
    origin->ForgetConnection(connection);
  }
  const auto next = m_Connections.erase(it);
  QVNLChanged();
  QVNLBusyScope::Dispose(connection);
  return next;
}

bool QVNLGrid::SelectRandomConnection(unsigned int& n_x1, unsigned int& n_y1, unsigned int& n_x2,
                                      unsigned int& n_y2) {
  if (m_nHeight == 0) return false;
  // The draw order below is part of the grid's reproducible behaviour.
  n_y1 = RandMod(m_nHeight);
  n_y2 = RandMod(m_nHeight);
  const float p = RandomProbability();
  if (m_fAlphaConnectionsRatio > p) {
    // Every (origin, destination) pair of the alpha space is equally likely.
    const unsigned int r = RandMod(m_nMaxAlphaConnections);
    const unsigned int cells_per_pair = m_nHeight * m_nHeight;
    unsigned int sum = 0;
    n_x1 = m_nAlphaLayers - 2;
    for (unsigned int k = 0; k + 1 < m_nAlphaLayers; ++k) {
      sum += (m_nWidth - 1 - k) * cells_per_pair;
      if (r < sum) {
        n_x1 = k;
        break;
      }
    }
    n_x2 = RandMod(m_nWidth - 1 - n_x1) + n_x1 + 1;
    return true;
  }
  if (m_nBetaLayers == 0) return false;
  n_x1 = RandMod(m_nBetaLayers) + m_nAlphaLayers;
  n_x2 = RandMod(m_nBetaLayers) + m_nAlphaLayers;
  return true;
}

void QVNLGrid::AddRandomConnection() {
  if (!CanDrawConnection()) return;
  unsigned int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!SelectRandomConnection(x1, y1, x2, y2)) return;
  float weight = RandomProbability();
  if (NextRandIsEven()) weight = -weight;
  const unsigned int group = RandMod(m_nNumberOfGroups);
  AddConnection(x1, y1, x2, y2, weight, group);
}

void QVNLGrid::GenerateRandom(unsigned int n_agent_id, unsigned int n_min_connections,
                              unsigned int n_max_connections, unsigned int n_alpha_middle_layers,
                              unsigned int n_beta_middle_layers, unsigned int n_min_height) {
  if (!m_pRegisteredComponents || m_pRegisteredComponents->empty()) return;
  // A prototype's Clone may be a script's, which may change the list or end
  // the brain that lends it: walk a copy (the prototypes themselves are kept
  // until this has ended).
  const std::vector<INLComponent*> prototypes(m_pRegisteredComponents->begin(),
                                              m_pRegisteredComponents->end());
  const int target_id = static_cast<int>(n_agent_id);
  QVNLBusyScope busy(&m_pBusy);
  auto place = [&](const INLComponent* prototype, unsigned int n_x, unsigned int n_y) {
    INLComponent* copy = const_cast<INLComponent*>(prototype)->Clone(target_id);
    if (busy.Gone()) {
      QVNLBusyScope::Dispose(copy);
      return false;
    }
    PlaceNew(copy, n_x, n_y);
    return true;
  };

  unsigned int n_external = 0, n_internal = 0, n_action = 0;
  for (const INLComponent* prototype : prototypes) {
    if (!prototype) continue;
    switch (prototype->GetComponentType()) {
      case INLComponent::EXTERNALPERCEPTION: ++n_external; break;
      case INLComponent::INTERNALPERCEPTION: ++n_internal; break;
      case INLComponent::ACTION: ++n_action; break;
      default: break;
    }
  }
  const unsigned int height = std::max({n_min_height, n_external, n_internal, n_action});
  GenerateEmpty(n_alpha_middle_layers + 1, n_beta_middle_layers + 2, height);
  const unsigned int alpha = m_nAlphaLayers;
  const unsigned int last = m_nWidth - 1;

  unsigned int row_external = 0, row_internal = 0, row_action = 0;
  for (const INLComponent* prototype : prototypes) {
    if (!prototype) continue;
    bool placed = true;
    switch (prototype->GetComponentType()) {
      case INLComponent::EXTERNALPERCEPTION: placed = place(prototype, 0, row_external++); break;
      case INLComponent::INTERNALPERCEPTION: placed = place(prototype, alpha, row_internal++); break;
      case INLComponent::ACTION: placed = place(prototype, last, row_action++); break;
      default: break;
    }
    if (!placed) return;
  }

  // A cursor runs round the prototype list; each cell takes the first
  // prototype from the cursor on that its column accepts.
  std::size_t cursor = 0;
  for (unsigned int x = 1; x < last; ++x) {
    if (x == alpha) continue;
    for (unsigned int y = 0; y < height; ++y) {
      std::size_t candidate = cursor;
      for (std::size_t tried = 0; tried < prototypes.size(); ++tried) {
        const INLComponent* prototype = prototypes[candidate];
        const std::size_t next = candidate + 1 == prototypes.size() ? 0 : candidate + 1;
        if (prototype && ValidPlaceForComponent(x, prototype->GetComponentType())) {
          if (!place(prototype, x, y)) return;
          cursor = next;
          break;
        }
        candidate = next;
      }
    }
  }

  const unsigned int range = n_max_connections - n_min_connections + 1;
  if (range == 0) return;
  const unsigned int count = RandMod(range) + n_min_connections;
  if (static_cast<int>(count) > 0) {
    for (unsigned int i = 0; i < count; ++i) AddRandomConnection();
  }
}

void QVNLGrid::PrintGrid() {
  QVNLBusyScope busy(&m_pBusy);
  QVPrintf("\nNumber of connections: %d\n", static_cast<int>(m_Connections.size()));
  // A label may come from a script, which may lay the grid out anew: the
  // sizes are read again each time.
  for (unsigned int y = 0; y < m_nHeight; ++y) {
    for (unsigned int x = 0; x < m_nWidth; ++x) {
      INLComponent* component = GetComponent(x, y);
      if (component) {
        const std::string label = component->HumanReadable();
        if (busy.Gone()) return;
        QVPrintf("%s(%d, %d) %f/%f; ", label.c_str(), static_cast<int>(x), static_cast<int>(y),
                 static_cast<double>(component->GetInput()),
                 static_cast<double>(component->GetOutput()));
      } else {
        QVPrintf("%s(%d, %d); ", "NULL", static_cast<int>(x), static_cast<int>(y));
      }
    }
    QVPutchar('\n');
  }
  QVFlush();
}

// ---- think step ----
//
// A script's component, perception or action may change the grid while the
// step calls it. The general walk therefore reads the cell array and the
// sizes again after every call and walks a copy of each connection list;
// the prepared walk (QVNLThinkPlan) stops as soon as the grid revision
// moves and hands the rest of the step to the general walk.

bool QVNLGrid::Compute(QVAgentInterface* p_interface) {
  if (!p_interface) return false;
  QVNLBusyScope busy(&m_pBusy);
  ThinkStep(p_interface, busy);
  return true;
}

std::list<QVAction*> QVNLGrid::ComputeProposals(QVAgentInterface* p_interface) {
  QVNLBusyScope busy(&m_pBusy);
  std::list<QVAction*> on_end;
  std::list<QVAction*>* const outer = m_pProposalsOnEnd;
  m_pProposalsOnEnd = &on_end;
  // Inside another such step of this grid (a hook thought again), this
  // step's copies are its own caller's alone: the enclosing step's so far
  // wait aside, and it goes on with them and without these.
  std::list<QVAction*> enclosing;
  if (outer) enclosing.swap(m_ActionList);
  // Restored however the step ends; when the grid ended with it, what the
  // enclosing step had proposed goes to that step's caller.
  struct Restore {
    QVNLGrid* p_grid;
    std::list<QVAction*>* p_outer;
    std::list<QVAction*>& r_enclosing;
    const QVNLBusyScope& c_busy;
    ~Restore() {
      if (c_busy.Gone()) {
        if (p_outer) p_outer->splice(p_outer->begin(), r_enclosing);
        return;
      }
      p_grid->m_pProposalsOnEnd = p_outer;
      if (p_outer) p_grid->m_ActionList.swap(r_enclosing);
    }
  } restore{this, outer, enclosing, busy};
  ThinkStep(p_interface, busy);
  if (busy.Gone()) return on_end;
  return m_ActionList;
}

QVNLThinkPlan* QVNLGrid::TakePlan() {
  if (m_bPlanInUse) return nullptr;
  if (!m_pPlan) m_pPlan = std::make_unique<QVNLThinkPlan>();
  if (!m_pPlan->Build(m_pComponentArray, m_nWidth, m_nHeight, m_nAlphaLayers, m_bRecursive)) return nullptr;
  m_bPlanInUse = true;
  return m_pPlan.get();
}

void QVNLGrid::ThinkStep(QVAgentInterface* p_interface, const QVNLBusyScope& c_busy) {
  QVNLThinkPlan* plan = TakePlan();
  // The prepared walk is this step's until it ends, however it ends.
  struct PlanRelease {
    QVNLGrid* p_grid;
    bool b_taken;
    const QVNLBusyScope& c_busy;
    ~PlanRelease() {
      if (b_taken && !c_busy.Gone()) p_grid->m_bPlanInUse = false;
    }
  } release{this, plan != nullptr, c_busy};

  if (plan) {
    plan->ResetAll();
  } else if (!Reset(0, m_nWidth, true, c_busy)) {
    return;
  }
  m_ActionList.clear();
  const unsigned long revision = plan ? plan->Revision() : 0;
  const QVObjectIDList& seen = p_interface->GetVisionList();
  const std::vector<int> vision(seen.begin(), seen.end());
  if (c_busy.Gone()) return;
  if (plan && QVNLRevision() != revision) plan = nullptr;

  // Room for the general walk's copies of connection lists, for the step.
  std::vector<QVNLConnection*> links;
  // First sweep: aggregating components collect over all visible objects and
  // nothing reaches the beta columns. Second sweep: alpha outputs flow on.
  for (bool first_sweep : {true, false}) {
    for (int id : vision) {
      if (plan) {
        plan->SetParameterValue(id);
        plan->ResetAlpha();
      } else if (!SetParameterValues(id, c_busy) || !Reset(0, m_nAlphaLayers, false, c_busy)) {
        return;
      }
      if (!RunColumns(p_interface, 0, m_nAlphaLayers, first_sweep, plan, links, c_busy)) return;
    }
  }
  RunColumns(p_interface, m_nAlphaLayers, m_nWidth, false, plan, links, c_busy);
}

bool QVNLGrid::Reset(unsigned int n_start_layer, unsigned int n_end_layer, bool b_reset_agregators,
                     const QVNLBusyScope& c_busy) {
  for (std::size_t i = CellIndex(n_start_layer, 0); i < ColumnsEnd(n_end_layer); ++i) {
    if (INLComponent* component = m_pComponentArray[i]) {
      component->Reset(b_reset_agregators);
      if (c_busy.Gone()) return false;
    }
  }
  return true;
}

bool QVNLGrid::SetParameterValues(int n_id, const QVNLBusyScope& c_busy) {
  for (unsigned int y = 0; y < m_nHeight; ++y) {
    if (INLComponent* component = GetComponent(0, y)) {
      component->SetParameterValue(n_id);
      if (c_busy.Gone()) return false;
    }
  }
  return true;
}

inline bool QVNLGrid::PassOn(INLComponent* p_component, bool b_first_alpha_pass,
                      std::vector<QVNLConnection*>& r_links, const QVNLBusyScope& c_busy) {
  const std::list<QVNLConnection*>& listed = p_component->GetConnectionList();
  if (listed.empty()) return true;
  if (listed.size() == 1) return Send(p_component, listed.front(), b_first_alpha_pass, c_busy);
  // A target may be a script's that changes the links meanwhile: walk a copy,
  // and once the revision moved skip what the component no longer lists
  // (what the grid unlinked lives on until the step has ended).
  r_links.assign(listed.begin(), listed.end());
  const unsigned long revision = QVNLRevision();
  for (QVNLConnection* connection : r_links) {
    if (QVNLRevision() != revision) {
      const std::list<QVNLConnection*>& now = p_component->GetConnectionList();
      if (std::find(now.begin(), now.end(), connection) == now.end()) continue;
    }
    if (!Send(p_component, connection, b_first_alpha_pass, c_busy)) return false;
  }
  return true;
}

inline bool QVNLGrid::Send(INLComponent* p_component, const QVNLConnection* p_connection, bool b_first_alpha_pass,
                    const QVNLBusyScope& c_busy) {
  INLComponent* target = GetComponent(p_connection->GetXDest(), p_connection->GetYDest());
  if (!target) return true;
  if (b_first_alpha_pass && target->GetX() >= m_nAlphaLayers) return true;
  const float value = p_component->GetOutput() * p_connection->GetWeight();
  if (target->GetX() > p_component->GetX()) {
    target->AddInput(value, b_first_alpha_pass);
  } else if (m_bRecursive) {
    target->AddRecursiveInput(value);
  } else {
    return true;
  }
  return !c_busy.Gone();
}

bool QVNLGrid::RunColumns(QVAgentInterface* p_interface, unsigned int n_start_layer,
                          unsigned int n_end_layer, bool b_first_alpha_pass, QVNLThinkPlan*& r_plan,
                          std::vector<QVNLConnection*>& r_links, const QVNLBusyScope& c_busy) {
  std::size_t first_cell = CellIndex(n_start_layer, 0);
  if (r_plan) {
    const std::size_t stop = r_plan->Run(*this, p_interface, n_start_layer > 0, b_first_alpha_pass, c_busy);
    if (stop == QVNLThinkPlan::kDone) return true;
    if (c_busy.Gone()) return false;
    // The cell computed but did not pass its output on yet.
    INLComponent* component = r_plan->ComponentAt(stop);
    first_cell = r_plan->IndexAt(stop) + 1;
    r_plan = nullptr;
    if (!PassOn(component, b_first_alpha_pass, r_links, c_busy)) return false;
  }
  return ComputeGrid(p_interface, first_cell, n_end_layer, b_first_alpha_pass, r_links, c_busy);
}

bool QVNLGrid::ComputeGrid(QVAgentInterface* p_interface, std::size_t n_first_cell,
                           unsigned int n_end_layer, bool b_first_alpha_pass,
                           std::vector<QVNLConnection*>& r_links, const QVNLBusyScope& c_busy) {
  // Columns are contiguous in the cell array, top to bottom.
  for (std::size_t i = n_first_cell; i < ColumnsEnd(n_end_layer); ++i) {
    INLComponent* component = m_pComponentArray[i];
    if (!component) continue;
    if (m_bRecursive) {
      component->ProcessRescursiveInputs();
      if (c_busy.Gone()) return false;
    }
    QVNLAction* action = component->Compute();
    if (c_busy.Gone()) return false;
    if (action) {
      ProposeAction(p_interface, action, component->GetOutput(), c_busy);
      if (c_busy.Gone()) return false;
    }
    if (!PassOn(component, b_first_alpha_pass, r_links, c_busy)) return false;
  }
  return true;
}

void QVNLGrid::ProposeAction(QVAgentInterface* p_interface, QVNLAction* p_action, float f_weight,
                             const QVNLBusyScope& c_busy) {
  if (!p_action->CanExecute(p_interface) || c_busy.Gone()) return;
  p_action->SetClassification(std::fabs(f_weight));
  QVNLAction* copy = p_action->Clone();
  // No one would receive the copy of a grid that is gone.
  if (c_busy.Gone()) {
    delete copy;
    return;
  }
  m_ActionList.push_back(copy);
}

// ---- evolution and distance ----

QVNLGrid* QVNLGrid::CloneWithoutConnections(int n_target_id, const QVNLBusyScope& c_busy) {
  QVNLGrid* copy = new QVNLGrid();
  copy->m_bRecursive = m_bRecursive;
  copy->m_nNumberOfGroups = m_nNumberOfGroups;
  copy->GenerateEmpty(m_nAlphaLayers, m_nBetaLayers, m_nHeight);
  // A component's Clone may be a script's, which may change this grid: the
  // array is read again after each (the components are kept until the end).
  for (std::size_t i = 0; i < m_pComponentArray.size(); ++i) {
    INLComponent* component = m_pComponentArray[i];
    if (!component) continue;
    INLComponent* clone = component->Clone(n_target_id);
    if (c_busy.Gone()) {
      QVNLBusyScope::Dispose(clone);
      break;
    }
    copy->PlaceNew(clone, component->GetX(), component->GetY());
  }
  return copy;
}

QVNLGrid* QVNLGrid::Clone(int n_target_id) {
  QVNLBusyScope busy(&m_pBusy);
  QVNLGrid* copy = CloneWithoutConnections(n_target_id, busy);
  if (busy.Gone()) return copy;
  for (const QVNLConnection* c : m_Connections) {
    copy->AddConnection(c->GetXOrig(), c->GetYOrig(), c->GetXDest(), c->GetYDest(), c->GetWeight(),
                        c->GetGroup());
  }
  return copy;
}

QVNLGrid* QVNLGrid::GroupCrossover(QVNLGrid* p_other_parent, int n_target_id) {
  QVNLBusyScope busy(&m_pBusy);
  QVNLBusyScope other_busy(p_other_parent ? &p_other_parent->m_pBusy : nullptr);
  QVNLGrid* child = CloneWithoutConnections(n_target_id, busy);
  if (busy.Gone()) return child;
  if (other_busy.Gone()) p_other_parent = nullptr;

  // One draw per group, after all components are cloned: even takes the
  // group from the other parent.
  std::vector<bool> from_other(m_nNumberOfGroups);
  for (unsigned int g = 0; g < m_nNumberOfGroups; ++g) from_other[g] = NextRandIsEven();

  auto take = [&](const QVNLGrid& parent, bool b_other) {
    for (const QVNLConnection* c : parent.m_Connections) {
      const unsigned int group = c->GetGroup();
      if (group >= m_nNumberOfGroups || from_other[group] != b_other) continue;
      child->AddConnection(c->GetXOrig(), c->GetYOrig(), c->GetXDest(), c->GetYDest(),
                           c->GetWeight(), group);
    }
  };
  if (p_other_parent) take(*p_other_parent, true);
  take(*this, false);
  return child;
}

void QVNLGrid::Mutate(unsigned int /*n_agent_id*/, unsigned int n_number_of_mutations) {
  for (unsigned int i = 0; i < n_number_of_mutations; ++i) {
    const unsigned int op = RandMod(3);
    if (op == 0) {
      if (!CanDrawConnection()) continue;
      unsigned int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (!SelectRandomConnection(x1, y1, x2, y2)) continue;
      const float weight = RandomProbability();
      const unsigned int group = RandMod(m_nNumberOfGroups);
      AddConnection(x1, y1, x2, y2, weight, group);
      continue;
    }
    // Removing or perturbing on a grid without connections ends the run.
    if (m_Connections.empty()) return;
    auto it = std::next(m_Connections.begin(),
                        static_cast<long>(RandMod(static_cast<unsigned int>(m_Connections.size()))));
    if (op == 1) {
      EraseConnection(it);
    } else {
      float step = RandomProbability();
      if (NextRandIsEven()) step = -step;
      float weight = (*it)->GetWeight() + step;
      if (weight > 1.0f) weight = 1.0f;
      if (weight < -1.0f) weight = -1.0f;
      (*it)->SetWeight(weight);
    }
  }
}

void QVNLGrid::Mutate1(unsigned int /*n_agent_id*/, unsigned int n_number_of_mutations) {
  for (unsigned int i = 0; i < n_number_of_mutations; ++i) {
    if (!CanDrawConnection()) continue;
    unsigned int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!SelectRandomConnection(x1, y1, x2, y2)) continue;
    float step = RandomProbability();
    if (NextRandIsEven()) step = -step;

    const auto it = FindConnection(x1, y1, x2, y2);
    if (it == m_Connections.end()) {
      AddConnection(x1, y1, x2, y2, step, RandMod(m_nNumberOfGroups));
      continue;
    }
    // The step moves the weight's magnitude; at 0 or below the link dies.
    float magnitude = std::fabs((*it)->GetWeight()) + step;
    if (magnitude > 1.0f) magnitude = 1.0f;
    if (magnitude <= 0.0f) {
      EraseConnection(it);
    } else {
      (*it)->SetWeight(NextRandIsEven() ? -magnitude : magnitude);
    }
  }
}

double QVNLGrid::GetDistance(QVNLGrid* p_grid) const {
  double sum = 0.0;
  for (unsigned int x = 0; x < m_nWidth; ++x) {
    for (unsigned int y = 0; y < m_nHeight; ++y) {
      INLComponent* a = GetComponent(x, y);
      INLComponent* b = p_grid ? p_grid->GetComponent(x, y) : nullptr;
      // Each term is a float difference of float weights, summed in double.
      if (a) {
        for (const QVNLConnection* k : a->GetConnectionList()) {
          const QVNLConnection* match = b ? b->GetConnectionByTarget(k->GetXDest(), k->GetYDest()) : nullptr;
          const float term = match ? std::fabs(k->GetWeight() - match->GetWeight()) : std::fabs(k->GetWeight());
          sum += static_cast<double>(term);
        }
      }
      if (b) {
        for (const QVNLConnection* k : b->GetConnectionList()) {
          if (a && a->GetConnectionByTarget(k->GetXDest(), k->GetYDest())) continue;
          sum += static_cast<double>(std::fabs(k->GetWeight()));
        }
      }
    }
  }
  return sum;
}

}  // namespace quarvel
