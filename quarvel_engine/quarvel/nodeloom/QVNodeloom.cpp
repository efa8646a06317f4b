#include "quarvel/nodeloom/QVNodeloom.h"

#include <algorithm>

#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLBusyScope.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNodeloom::~QVNodeloom() {
  QVNotifyDestroyed(this);
  QVNLBusyScope::MarkGone(m_pBusy);
  // Taken out first: a script's component may act on the brain as it ends,
  // and a grid still computing finishes before it is destroyed.
  std::list<INLComponent*> prototypes;
  prototypes.swap(m_RegisteredComponents);
  QVNLGrid* grid = m_pGrid;
  m_pGrid = nullptr;
  if (grid) grid->SetRegisteredComponents(nullptr);
  for (INLComponent* component : prototypes) QVNLBusyScope::Dispose(component);
  QVNLBusyScope::Dispose(grid);
}

QVNodeloom* QVNodeloom::Create(unsigned int n_owner_id) {
  QVNodeloom* brain = new QVNodeloom();
  brain->m_nOwnerID = n_owner_id;
  return brain;
}

QVNodeloom* QVNodeloom::Cast(QVBrain* p_brain) { return dynamic_cast<QVNodeloom*>(p_brain); }

void QVNodeloom::RegisterComponent(INLComponent* p_component) {
  // Owned twice it would be destroyed twice; null entries are kept as given.
  if (p_component && std::find(m_RegisteredComponents.begin(), m_RegisteredComponents.end(),
                               p_component) != m_RegisteredComponents.end()) {
    return;
  }
  m_RegisteredComponents.push_back(p_component);
}

void QVNodeloom::SetGrid(QVNLGrid* p_grid) {
  if (p_grid != m_pGrid) {
    QVNLGrid* previous = m_pGrid;
    m_pGrid = p_grid;
    if (previous) previous->SetRegisteredComponents(nullptr);
    QVNLBusyScope::Dispose(previous);
  }
  if (m_pGrid) m_pGrid->SetRegisteredComponents(&m_RegisteredComponents);
}

unsigned int QVNodeloom::GetNumberOfConnections() const {
  return m_pGrid ? static_cast<unsigned int>(m_pGrid->GetConnectionList().size()) : 0u;
}

std::list<QVAction*> QVNodeloom::Think() {
  if (!m_pGrid || !m_pInterface) return {};
  // The brain may be destroyed while its grid computes: nothing of it is
  // read after this call.
  return m_pGrid->ComputeProposals(m_pInterface);
}

QVNodeloom* QVNodeloom::CloneWithoutGrid(int n_target_id, const QVNLBusyScope& c_busy) const {
  QVNodeloom* copy = new QVNodeloom();
  copy->m_nOwnerID = static_cast<unsigned int>(n_target_id);
  // A prototype's Clone may be a script's; one registered meanwhile is cloned
  // too, as the list's end is read again.
  for (INLComponent* prototype : m_RegisteredComponents) {
    INLComponent* clone = prototype ? prototype->Clone(n_target_id) : nullptr;
    if (c_busy.Gone()) {
      QVNLBusyScope::Dispose(clone);
      break;
    }
    copy->RegisterComponent(clone);
  }
  return copy;
}

QVBrain* QVNodeloom::Clone(int n_target_id) {
  QVNLBusyScope busy(&m_pBusy);
  QVNodeloom* copy = CloneWithoutGrid(n_target_id, busy);
  if (!busy.Gone() && m_pGrid) copy->SetGrid(m_pGrid->Clone(n_target_id));
  return copy;
}

QVNodeloom* QVNodeloom::GroupCrossover(QVNodeloom* p_other_parent, int n_target_id) {
  QVNLBusyScope busy(&m_pBusy);
  QVNLBusyScope other_busy(p_other_parent ? &p_other_parent->m_pBusy : nullptr);
  QVNodeloom* child = CloneWithoutGrid(n_target_id, busy);
  if (!busy.Gone() && m_pGrid) {
    QVNLGrid* other = p_other_parent && !other_busy.Gone() ? p_other_parent->m_pGrid : nullptr;
    child->SetGrid(m_pGrid->GroupCrossover(other, n_target_id));
  }
  return child;
}

void QVNodeloom::Mutate(unsigned int n_agent_id, unsigned int n_number_of_mutations) {
  if (m_pGrid) m_pGrid->Mutate(n_agent_id, n_number_of_mutations);
}

double QVNodeloom::GetDistance(QVNodeloom* p_nodeloom) const {
  if (!m_pGrid) return 0.0;
  return m_pGrid->GetDistance(p_nodeloom ? p_nodeloom->m_pGrid : nullptr);
}

void QVNodeloom::Print() {
  if (m_pGrid) m_pGrid->PrintGrid();
}

}  // namespace quarvel
