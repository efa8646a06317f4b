#include "quarvel/nodeloom/QVNLBusyScope.h"

#include <utility>
#include <vector>

namespace quarvel {

namespace {

struct Deferred {
  void* p_object;
  const void* p_whole;  // the complete object's address
  void (*destroy)(void*);
};

unsigned int g_depth = 0;

std::vector<Deferred>& DeferredList() {
  static std::vector<Deferred> deferred;
  return deferred;
}

// The entries being destroyed now, if any.
std::vector<Deferred>* g_pRound = nullptr;

// A destroyed object may run a script's code that defers more: each round
// takes what is listed then, in the order it was listed.
void DestroyDeferred() {
  std::vector<Deferred>& deferred = DeferredList();
  while (!deferred.empty()) {
    std::vector<Deferred> round;
    round.swap(deferred);
    g_pRound = &round;
    for (Deferred& d : round) {
      void* p = d.p_object;
      d.p_object = nullptr;
      if (p) d.destroy(p);
    }
    g_pRound = nullptr;
  }
}

void Withdraw(std::vector<Deferred>& entries, const void* p_object) {
  for (Deferred& d : entries) {
    if (d.p_object == p_object) d.p_object = nullptr;
  }
}

bool Lists(const std::vector<Deferred>& entries, const void* p_whole) {
  for (const Deferred& d : entries) {
    if (d.p_object && d.p_whole == p_whole) return true;
  }
  return false;
}

}  // namespace

QVNLBusyScope::QVNLBusyScope(QVNLBusyScope** pp_top) : m_ppTop(pp_top) {
  if (m_ppTop) {
    m_pOuter = *m_ppTop;
    *m_ppTop = this;
  }
  ++g_depth;
}

QVNLBusyScope::~QVNLBusyScope() {
  // Scopes on one object end in the reverse order of their start.
  if (m_ppTop && !m_bGone) *m_ppTop = m_pOuter;
  if (--g_depth == 0) DestroyDeferred();
}

void QVNLBusyScope::MarkGone(QVNLBusyScope* p_top) {
  for (QVNLBusyScope* scope = p_top; scope; scope = scope->m_pOuter) scope->m_bGone = true;
}

void QVNLBusyScope::Forget(const void* p_object) {
  if (!DeferredList().empty()) Withdraw(DeferredList(), p_object);
  if (g_pRound) Withdraw(*g_pRound, p_object);
}

bool QVNLBusyScope::IsDisposing(const void* p_whole) {
  if (!p_whole) return false;
  return Lists(DeferredList(), p_whole) || (g_pRound && Lists(*g_pRound, p_whole));
}

void QVNLBusyScope::Defer(void* p, const void* p_whole, void (*destroy)(void*)) {
  if (g_depth == 0) {
    destroy(p);
  } else {
    DeferredList().push_back({p, p_whole, destroy});
  }
}

}  // namespace quarvel
