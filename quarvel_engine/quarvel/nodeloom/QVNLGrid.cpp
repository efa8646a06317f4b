#include "quarvel/nodeloom/QVNLGrid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "quarvel/QVAgentInterface.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLAction.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/qvlifetime.h"
#include "quarvel/qvoutput.h"
#include "quarvel/qvrandom.h"

namespace quarvel {

namespace {

// The generator's next value modulo n, in unsigned arithmetic; n > 0.
unsigned int RandMod(unsigned int n) { return static_cast<unsigned int>(QVRand()) % n; }

bool NextRandIsEven() { return QVRand() % 2 == 0; }

}  // namespace

QVNLGrid::~QVNLGrid() {
  QVNotifyDestroyed(this);
  DestroyComponents();
  for (QVNLConnection* connection : m_Connections) delete connection;
  m_Connections.clear();
  // The proposed copies belong to the agent that received them.
  m_ActionList.clear();
}

QVNLGrid* QVNLGrid::Create() { return new QVNLGrid(); }

void QVNLGrid::DestroyComponents() {
  for (INLComponent*& component : m_pComponentArray) {
    delete component;
    component = nullptr;
  }
  m_pComponentArray.clear();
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
    delete cell;
    cell = p_component;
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
  // Unlinked by identity: a component must never keep a destroyed pointer,
  // even when a script linked another connection of the same positions.
  if (INLComponent* origin = GetComponent(connection->GetXOrig(), connection->GetYOrig())) {
    origin->GetConnectionList().remove(connection);
  }
  delete connection;
  return m_Connections.erase(it);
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
  const std::list<INLComponent*>& prototypes = *m_pRegisteredComponents;
  const int target_id = static_cast<int>(n_agent_id);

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
  for (INLComponent* prototype : prototypes) {
    if (!prototype) continue;
    switch (prototype->GetComponentType()) {
      case INLComponent::EXTERNALPERCEPTION:
        PlaceNew(prototype->Clone(target_id), 0, row_external++);
        break;
      case INLComponent::INTERNALPERCEPTION:
        PlaceNew(prototype->Clone(target_id), alpha, row_internal++);
        break;
      case INLComponent::ACTION:
        PlaceNew(prototype->Clone(target_id), last, row_action++);
        break;
      default: break;
    }
  }

  // A cursor runs round the prototype list; each cell takes the first
  // prototype from the cursor on that its column accepts.
  auto cursor = prototypes.begin();
  for (unsigned int x = 1; x < last; ++x) {
    if (x == alpha) continue;
    for (unsigned int y = 0; y < height; ++y) {
      auto candidate = cursor;
      for (std::size_t tried = 0; tried < prototypes.size(); ++tried) {
        INLComponent* prototype = *candidate;
        auto next = std::next(candidate);
        if (next == prototypes.end()) next = prototypes.begin();
        if (prototype && ValidPlaceForComponent(x, prototype->GetComponentType())) {
          PlaceNew(prototype->Clone(target_id), x, y);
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
  QVPrintf("\nNumber of connections: %d\n", static_cast<int>(m_Connections.size()));
  for (unsigned int y = 0; y < m_nHeight; ++y) {
    for (unsigned int x = 0; x < m_nWidth; ++x) {
      INLComponent* component = GetComponent(x, y);
      if (component) {
        const std::string label = component->HumanReadable();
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

void QVNLGrid::Reset(unsigned int n_start_layer, unsigned int n_end_layer, bool b_reset_agregators) {
  for (std::size_t i = CellIndex(n_start_layer, 0); i < ColumnsEnd(n_end_layer); ++i) {
    if (INLComponent* component = m_pComponentArray[i]) component->Reset(b_reset_agregators);
  }
}

bool QVNLGrid::Compute(QVAgentInterface* p_interface) {
  if (!p_interface) return false;
  Reset(0, m_nWidth, true);
  m_ActionList.clear();
  const std::list<int> vision(p_interface->GetVisionList());

  // First sweep: aggregating components collect over all visible objects and
  // nothing reaches the beta columns. Second sweep: alpha outputs flow on.
  for (bool first_sweep : {true, false}) {
    for (int id : vision) {
      for (unsigned int y = 0; y < m_nHeight; ++y) {
        if (INLComponent* component = GetComponent(0, y)) component->SetParameterValue(id);
      }
      Reset(0, m_nAlphaLayers, false);
      ComputeGrid(p_interface, 0, m_nAlphaLayers, first_sweep);
    }
  }
  ComputeGrid(p_interface, m_nAlphaLayers, m_nWidth, false);
  return true;
}

void QVNLGrid::ComputeGrid(QVAgentInterface* p_interface, unsigned int n_start_layer,
                           unsigned int n_end_layer, bool b_first_alpha_pass) {
  // Columns are contiguous in the cell array, top to bottom. The end is read
  // again each time: a script's component may lay the grid out anew.
  for (std::size_t i = CellIndex(n_start_layer, 0); i < ColumnsEnd(n_end_layer); ++i) {
    INLComponent* component = m_pComponentArray[i];
    if (!component) continue;
    if (m_bRecursive) component->ProcessRescursiveInputs();
    if (QVNLAction* action = component->Compute()) {
      ProposeAction(p_interface, action, component->GetOutput());
    }
    for (QVNLConnection* connection : component->GetConnectionList()) {
      if (!connection) continue;
      INLComponent* target = GetComponent(connection->GetXDest(), connection->GetYDest());
      if (!target) continue;
      if (b_first_alpha_pass && target->GetX() >= m_nAlphaLayers) continue;
      const float value = component->GetOutput() * connection->GetWeight();
      if (target->GetX() > component->GetX()) {
        target->AddInput(value, b_first_alpha_pass);
      } else if (m_bRecursive) {
        target->AddRecursiveInput(value);
      }
    }
  }
}

void QVNLGrid::ProposeAction(QVAgentInterface* p_interface, QVNLAction* p_action, float f_weight) {
  if (!p_action->CanExecute(p_interface)) return;
  p_action->SetClassification(std::fabs(f_weight));
  m_ActionList.push_back(p_action->Clone());
}

// ---- evolution and distance ----

QVNLGrid* QVNLGrid::CloneWithoutConnections(int n_target_id) const {
  QVNLGrid* copy = new QVNLGrid();
  copy->m_bRecursive = m_bRecursive;
  copy->m_nNumberOfGroups = m_nNumberOfGroups;
  copy->GenerateEmpty(m_nAlphaLayers, m_nBetaLayers, m_nHeight);
  for (INLComponent* component : m_pComponentArray) {
    if (!component) continue;
    copy->PlaceNew(component->Clone(n_target_id), component->GetX(), component->GetY());
  }
  return copy;
}

QVNLGrid* QVNLGrid::Clone(int n_target_id) {
  QVNLGrid* copy = CloneWithoutConnections(n_target_id);
  for (const QVNLConnection* c : m_Connections) {
    copy->AddConnection(c->GetXOrig(), c->GetYOrig(), c->GetXDest(), c->GetYDest(), c->GetWeight(),
                        c->GetGroup());
  }
  return copy;
}

QVNLGrid* QVNLGrid::GroupCrossover(QVNLGrid* p_other_parent, int n_target_id) {
  QVNLGrid* child = CloneWithoutConnections(n_target_id);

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
