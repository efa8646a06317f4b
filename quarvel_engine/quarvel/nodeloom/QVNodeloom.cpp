#include "quarvel/nodeloom/QVNodeloom.h"

#include <algorithm>

#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNodeloom::~QVNodeloom() {
  QVNotifyDestroyed(this);
  for (INLComponent* component : m_RegisteredComponents) delete component;
  m_RegisteredComponents.clear();
  delete m_pGrid;
  m_pGrid = nullptr;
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
    delete m_pGrid;
    m_pGrid = p_grid;
  }
  if (m_pGrid) m_pGrid->SetRegisteredComponents(&m_RegisteredComponents);
}

unsigned int QVNodeloom::GetNumberOfConnections() const {
  return m_pGrid ? static_cast<unsigned int>(m_pGrid->GetConnectionList().size()) : 0u;
}

std::list<QVAction*> QVNodeloom::Think() {
  if (!m_pGrid || !m_pInterface) return {};
  m_pGrid->Compute(m_pInterface);
  return m_pGrid->GetActionList();
}

QVNodeloom* QVNodeloom::CloneWithoutGrid(int n_target_id) const {
  QVNodeloom* copy = new QVNodeloom();
  for (INLComponent* prototype : m_RegisteredComponents) {
    copy->RegisterComponent(prototype ? prototype->Clone(n_target_id) : nullptr);
  }
  copy->m_nOwnerID = static_cast<unsigned int>(n_target_id);
  return copy;
}

QVBrain* QVNodeloom::Clone(int n_target_id) {
  QVNodeloom* copy = CloneWithoutGrid(n_target_id);
  if (m_pGrid) copy->SetGrid(m_pGrid->Clone(n_target_id));
  return copy;
}

QVNodeloom* QVNodeloom::GroupCrossover(QVNodeloom* p_other_parent, int n_target_id) {
  QVNodeloom* child = CloneWithoutGrid(n_target_id);
  if (m_pGrid) {
    QVNLGrid* other = p_other_parent ? p_other_parent->m_pGrid : nullptr;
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
