#ifndef QUARVEL_BENCH_FLATGRID_H
#define QUARVEL_BENCH_FLATGRID_H

// The anchor of the think step: the same grid evaluated flat. Its cells lie
// in contiguous arrays in the grid's column order, each tagged with its kind
// and with its kind's settings beside it; its links lie in one array, each
// cell's links to alpha targets before those to beta targets; nothing is
// virtual but the perceptions' GetValue and the actions' CanExecute and
// Clone, which any evaluation of the grid calls. It keeps its own copy of
// the components' state, so it answers what the library's think step
// answers, bit for bit, step after step, on a grid of the library's six
// component kinds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "quarvel/QVAgentInterface.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLAction.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentMul.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNLPerception.h"

namespace flat_grid {

// The kinds' protected settings and state, read as a derived class may.
struct ComponentPeek : quarvel::INLComponent {
  static std::list<float> Pending(const INLComponent& c) { return c.*(&ComponentPeek::m_RecursiveInputList); }
};
struct ThresholdPeek : quarvel::QVNLComponentThreshold {
  using T = quarvel::QVNLComponentThreshold;
  static bool Symmetrical(const T& c) { return c.*(&ThresholdPeek::m_bSymmetrical); }
  static bool DirectOutput(const T& c) { return c.*(&ThresholdPeek::m_bDirectOutput); }
  static bool Aggregator(const T& c) { return c.*(&ThresholdPeek::m_bAggregator); }
  static float Threshold(const T& c) { return c.*(&ThresholdPeek::m_fThreshold); }
};
struct MaxPeek : quarvel::QVNLComponentMax {
  static float Max(const QVNLComponentMax& c) { return c.*(&MaxPeek::m_fMax); }
};
struct MulPeek : quarvel::QVNLComponentMul {
  static bool FirstInput(const QVNLComponentMul& c) { return c.*(&MulPeek::m_bFirstInput); }
};
struct PerceptionPeek : quarvel::QVNLComponentPerception {
  static quarvel::QVNLPerception* Perception(const QVNLComponentPerception& c) {
    return c.*(&PerceptionPeek::m_pPerception);
  }
};
struct ActionPeek : quarvel::QVNLComponentAction {
  static quarvel::QVNLAction* Action(const QVNLComponentAction& c) { return c.*(&ActionPeek::m_pAction); }
};

class FlatGrid {
 public:
  enum Kind : std::uint8_t { kThreshold, kMax, kNot, kMul, kPerception, kAction, kKinds };
  // How a link's value reaches its target.
  enum Rule : std::uint8_t { kAdd, kAddWhileAggregating, kMultiply, kRecursive, kRules };

  // Takes the grid's layout, settings and state as they are now; the grid
  // has n_alpha_layers alpha columns.
  FlatGrid(quarvel::QVNLGrid& grid, unsigned int n_alpha_layers)
      : m_bRecursive(grid.IsRecursive()), m_nAlpha(n_alpha_layers) {
    const unsigned int width = grid.GetWidth(), height = grid.GetHeight();
    auto cell_of = [&](unsigned int x, unsigned int y) { return static_cast<std::size_t>(x) * height + y; };
    std::vector<int> flat_index(static_cast<std::size_t>(width) * height, -1);

    // Cells column by column; within a column kind by kind (top to bottom
    // within a kind), unless a link of the column ends in the column itself,
    // when the order of its rows matters.
    std::vector<quarvel::INLComponent*> components;
    std::vector<std::vector<quarvel::INLComponent*>> rows_of(width);
    for (unsigned int x = 0; x < width; ++x) {
      Column column;
      column.n_begin = static_cast<std::uint32_t>(components.size());
      std::vector<quarvel::INLComponent*>& rows = rows_of[x];
      for (unsigned int y = 0; y < height; ++y) {
        if (quarvel::INLComponent* c = grid.GetComponent(x, y)) rows.push_back(c);
      }
      for (quarvel::INLComponent* c : rows) {
        for (const quarvel::QVNLConnection* k : c->GetConnectionList()) {
          if (k->GetXDest() == x && grid.GetComponent(k->GetXDest(), k->GetYDest())) column.b_by_kind = false;
        }
      }
      for (int kind = 0; kind < kKinds; ++kind) {
        column.n_kind[kind] = static_cast<std::uint32_t>(components.size());
        for (quarvel::INLComponent* c : rows) {
          if (column.b_by_kind ? KindOf(*c) != kind : kind > 0) continue;
          flat_index[cell_of(c->GetX(), c->GetY())] = static_cast<int>(components.size());
          components.push_back(c);
        }
      }
      column.n_kind[kKinds] = column.n_end = static_cast<std::uint32_t>(components.size());
      m_Columns.push_back(column);
      if (x < m_nAlpha) m_nAlphaCells = components.size();
      if (x < m_nAlpha) m_nAlphaColumns = m_Columns.size();
      if (x == 0) m_nColumn0Cells = components.size();
    }
    for (quarvel::INLComponent* c : components) Add(*c);
    // The alpha perception cells, each with its slot in a visible object's
    // row of values.
    m_ValueSlot.assign(components.size(), 0);
    for (std::size_t i = 0; i < m_nAlphaCells; ++i) {
      if (m_Kind[i] == kPerception) m_ValueSlot[i] = static_cast<std::uint32_t>(m_nValuesPerObject++);
    }
    for (unsigned int x = 0; x < width; ++x) {
      for (quarvel::INLComponent* c : rows_of[x]) m_RowOrder.push_back(static_cast<std::uint32_t>(flat_index[cell_of(x, c->GetY())]));
    }

    // The links: of a kind-by-kind column by target part (alpha, beta) and
    // rule; of any other column by cell, those to alpha targets first. A
    // target receives from one part by one rule, so its inputs keep their
    // order.
    auto add_link = [&](quarvel::INLComponent* c, const quarvel::QVNLConnection* k, int part, int rule) {
      quarvel::INLComponent* t = grid.GetComponent(k->GetXDest(), k->GetYDest());
      if (!t || (t->GetX() >= m_nAlpha ? 1 : 0) != part) return;
      const bool forward = t->GetX() > c->GetX();
      if (!forward && !m_bRecursive) return;
      const std::uint32_t target = static_cast<std::uint32_t>(flat_index[cell_of(k->GetXDest(), k->GetYDest())]);
      const Rule r = !forward ? kRecursive
                     : m_Kind[target] == kMul ? kMultiply
                     : m_Aggregator[target] ? kAddWhileAggregating
                                            : kAdd;
      if (rule >= 0 && r != rule) return;
      m_Source.push_back(static_cast<std::uint32_t>(flat_index[cell_of(c->GetX(), c->GetY())]));
      m_Target.push_back(target);
      m_Weight.push_back(k->GetWeight());
      m_Rule.push_back(r);
    };
    m_LinkBegin.resize(components.size());
    m_AlphaLinkEnd.resize(components.size());
    m_LinkEnd.resize(components.size());
    for (unsigned int x = 0; x < width; ++x) {
      Column& column = m_Columns[x];
      if (column.b_by_kind) {
        for (int part = 0; part < 2; ++part) {
          for (int rule = 0; rule < kRules; ++rule) {
            column.n_link[part * kRules + rule] = static_cast<std::uint32_t>(m_Target.size());
            for (quarvel::INLComponent* c : rows_of[x]) {
              for (const quarvel::QVNLConnection* k : c->GetConnectionList()) add_link(c, k, part, rule);
            }
          }
        }
        column.n_link[2 * kRules] = static_cast<std::uint32_t>(m_Target.size());
      } else {
        for (quarvel::INLComponent* c : rows_of[x]) {
          const std::size_t i = static_cast<std::size_t>(flat_index[cell_of(x, c->GetY())]);
          m_LinkBegin[i] = static_cast<std::uint32_t>(m_Target.size());
          for (const quarvel::QVNLConnection* k : c->GetConnectionList()) add_link(c, k, 0, -1);
          m_AlphaLinkEnd[i] = static_cast<std::uint32_t>(m_Target.size());
          for (const quarvel::QVNLConnection* k : c->GetConnectionList()) add_link(c, k, 1, -1);
          m_LinkEnd[i] = static_cast<std::uint32_t>(m_Target.size());
        }
      }
    }
    std::vector<int> may_wait(components.size(), 0);
    for (std::size_t l = 0; l < m_Target.size(); ++l) {
      if (m_Rule[l] == kRecursive) may_wait[m_Target[l]] = 1;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
      if (!m_Pending[i].empty()) may_wait[i] = 1;
    }
    for (Column& column : m_Columns) {
      column.n_wait_begin = static_cast<std::uint32_t>(m_MayWait.size());
      for (std::uint32_t i = column.n_begin; i < column.n_end; ++i) {
        if (may_wait[i]) m_MayWait.push_back(i);
      }
      column.n_wait_end = static_cast<std::uint32_t>(m_MayWait.size());
    }
  }


  // One think step for the agent; the proposed copies, in proposal order.
  std::vector<quarvel::QVAction*> Think(quarvel::QVAgentInterface* p_interface) {
    const std::size_t n = m_Kind.size();
    for (std::size_t i = 0; i < n; ++i) {
      m_Input[i] = 0.0f;
      m_Output[i] = 0.0f;
      m_Max[i] = -1000000000.0f;
      m_FirstInput[i] = 1;
    }
    m_Proposals.clear();
    const quarvel::QVObjectIDList& seen = p_interface->GetVisionList();
    const std::vector<int> vision(seen.begin(), seen.end());
    // Each perception's value is read once per visible object, in the first
    // sweep; the second takes it from the row kept then.
    m_Values.resize(vision.size() * m_nValuesPerObject);
    for (bool first_sweep : {true, false}) {
      for (std::size_t v = 0; v < vision.size(); ++v) {
        m_pRow = m_Values.data() + v * m_nValuesPerObject;
        m_bReplay = !first_sweep;
        for (std::size_t i = 0; i < m_nColumn0Cells && first_sweep; ++i) {
          if (m_Perception[i]) m_Perception[i]->SetParameterValue(vision[v]);
        }
        // Aggregating threshold components keep what they collected.
        float* __restrict in = m_Input.data();
        float* __restrict out = m_Output.data();
        int* __restrict first = m_FirstInput.data();
        const int* __restrict keep = m_Keep.data();
        for (std::size_t i = 0; i < m_nAlphaCells; ++i) {
          in[i] = keep[i] ? in[i] : 0.0f;
          out[i] = keep[i] ? out[i] : 0.0f;
          first[i] = 1;
        }
        for (std::size_t x = 0; x < m_nAlphaColumns; ++x) RunColumn(p_interface, m_Columns[x], first_sweep);
      }
    }
    m_pRow = nullptr;
    for (std::size_t x = m_nAlphaColumns; x < m_Columns.size(); ++x) RunColumn(p_interface, m_Columns[x], false);
    return m_Proposals;
  }

  std::size_t Size() const { return m_Kind.size(); }
  // The grid's n-th component in column order, top to bottom.
  float Input(std::size_t n) const { return m_Input[m_RowOrder[n]]; }
  float Output(std::size_t n) const { return m_Output[m_RowOrder[n]]; }

 private:
  struct Column {
    std::uint32_t n_begin = 0, n_end = 0;
    // m_MayWait[n_wait_begin] up to m_MayWait[n_wait_end]: the column's cells
    // that can have recursive inputs waiting (targets of a link that points
    // back or stays, or waiting already).
    std::uint32_t n_wait_begin = 0, n_wait_end = 0;
    bool b_by_kind = true;
    std::uint32_t n_kind[kKinds + 1] = {};
    std::uint32_t n_link[2 * kRules + 1] = {};
  };

  static Kind KindOf(const quarvel::INLComponent& c) {
    const std::type_info& type = typeid(c);
    if (type == typeid(quarvel::QVNLComponentThreshold)) return kThreshold;
    if (type == typeid(quarvel::QVNLComponentMax)) return kMax;
    if (type == typeid(quarvel::QVNLComponentNot)) return kNot;
    if (type == typeid(quarvel::QVNLComponentMul)) return kMul;
    if (type == typeid(quarvel::QVNLComponentPerception)) return kPerception;
    if (type == typeid(quarvel::QVNLComponentAction)) return kAction;
    throw std::invalid_argument("a flat grid holds the library's own component kinds only");
  }

  void Add(const quarvel::INLComponent& c) {
    const Kind kind = KindOf(c);
    m_Kind.push_back(kind);
    m_Input.push_back(c.GetInput());
    m_Output.push_back(c.GetOutput());
    const auto* t = kind == kThreshold ? static_cast<const quarvel::QVNLComponentThreshold*>(&c) : nullptr;
    m_Symmetrical.push_back(t && ThresholdPeek::Symmetrical(*t));
    m_DirectOutput.push_back(t && ThresholdPeek::DirectOutput(*t));
    m_Aggregator.push_back(t && ThresholdPeek::Aggregator(*t));
    m_Keep.push_back(t && ThresholdPeek::Aggregator(*t));
    m_Threshold.push_back(t ? ThresholdPeek::Threshold(*t) : 0.0f);
    m_Max.push_back(kind == kMax ? MaxPeek::Max(static_cast<const quarvel::QVNLComponentMax&>(c)) : 0.0f);
    m_FirstInput.push_back(kind == kMul && MulPeek::FirstInput(static_cast<const quarvel::QVNLComponentMul&>(c)));
    m_Perception.push_back(kind == kPerception ? PerceptionPeek::Perception(
                                                     static_cast<const quarvel::QVNLComponentPerception&>(c))
                                               : nullptr);
    m_Action.push_back(kind == kAction ? ActionPeek::Action(static_cast<const quarvel::QVNLComponentAction&>(c))
                                       : nullptr);
    const std::list<float> pending = ComponentPeek::Pending(c);
    m_Pending.emplace_back(pending.begin(), pending.end());
  }

  void Multiply(std::uint32_t t, float f_value) {
    m_Input[t] = m_FirstInput[t] ? f_value : m_Input[t] * f_value;
    m_FirstInput[t] = 0;
  }

  void Deliver(std::uint32_t l, float f_value, bool b_first) {
    const std::uint32_t t = m_Target[l];
    switch (m_Rule[l]) {
      case kAdd: m_Input[t] += f_value; break;
      case kAddWhileAggregating:
        if (b_first) m_Input[t] += f_value;
        break;
      case kMultiply: Multiply(t, f_value); break;
      default: m_Pending[t].push_back(f_value); break;
    }
  }

  void TakePending(std::size_t i) {
    if (!m_bRecursive || m_Pending[i].empty()) return;
    // Pending values arrive without the aggregation flag.
    for (float v : m_Pending[i]) {
      if (m_Kind[i] == kMul) {
        Multiply(static_cast<std::uint32_t>(i), v);
      } else if (!m_Aggregator[i]) {
        m_Input[i] += v;
      }
    }
    m_Pending[i].clear();
  }

  void ComputeThresholds(std::size_t begin, std::size_t end) {
    const float* in = m_Input.data();
    float* out = m_Output.data();
    const float* threshold = m_Threshold.data();
    const int* symmetrical = m_Symmetrical.data();
    const int* direct = m_DirectOutput.data();
    for (std::size_t i = begin; i < end; ++i) {
      const float level = symmetrical[i] && in[i] < 0.0f ? -in[i] : in[i];
      const bool fires = !(level < threshold[i]) && !std::isnan(level) && !std::isnan(threshold[i]);
      const float high = direct[i] && !(in[i] > 1.0f) ? in[i] : 1.0f;
      const float low = direct[i] && !(in[i] < -1.0f) ? in[i] : -1.0f;
      out[i] = fires ? (in[i] > 0.0f ? high : low) : 0.0f;
    }
  }
  void ComputeMaxima(std::size_t begin, std::size_t end) {
    const float* in = m_Input.data();
    float* out = m_Output.data();
    float* max = m_Max.data();
    for (std::size_t i = begin; i < end; ++i) {
      const bool above = in[i] > max[i];
      out[i] = above || in[i] == max[i] ? 1.0f : 0.0f;
      max[i] = above ? in[i] : max[i];
    }
  }
  void ComputeNegations(std::size_t begin, std::size_t end) {
    const float* in = m_Input.data();
    float* out = m_Output.data();
    for (std::size_t i = begin; i < end; ++i) out[i] = in[i] == 0.0f ? 1.0f : 0.0f;
  }
  void ComputeProducts(std::size_t begin, std::size_t end) {
    const float* in = m_Input.data();
    float* out = m_Output.data();
    int* first = m_FirstInput.data();
    for (std::size_t i = begin; i < end; ++i) {
      first[i] = 1;
      out[i] = in[i];
    }
  }
  void ComputePerceptions(std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (m_pRow && m_bReplay) {
        m_Output[i] = m_pRow[m_ValueSlot[i]];
        continue;
      }
      m_Output[i] = m_Perception[i] ? m_Perception[i]->GetValue() : 0.0f;
      if (m_pRow) m_pRow[m_ValueSlot[i]] = m_Output[i];
    }
  }
  void ComputeActions(quarvel::QVAgentInterface* p_interface, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const float in = m_Input[i];
      m_Output[i] = in;
      quarvel::QVNLAction* action = m_Action[i];
      if (!action) continue;
      action->SetActivationValue(in);
      if (in != 0.0f && action->CanExecute(p_interface)) {
        action->SetClassification(std::fabs(in));
        m_Proposals.push_back(action->Clone());
      }
    }
  }
  void ComputeKind(quarvel::QVAgentInterface* p_interface, Kind kind, std::size_t begin, std::size_t end) {
    switch (kind) {
      case kThreshold: ComputeThresholds(begin, end); break;
      case kMax: ComputeMaxima(begin, end); break;
      case kNot: ComputeNegations(begin, end); break;
      case kMul: ComputeProducts(begin, end); break;
      case kPerception: ComputePerceptions(begin, end); break;
      default: ComputeActions(p_interface, begin, end); break;
    }
  }

  void RunColumn(quarvel::QVAgentInterface* p_interface, const Column& column, bool b_first) {
    if (!column.b_by_kind) {
      for (std::uint32_t i = column.n_begin; i < column.n_end; ++i) {
        TakePending(i);
        ComputeKind(p_interface, m_Kind[i], i, i + 1);
        const float out = m_Output[i];
        const std::uint32_t links_end = b_first ? m_AlphaLinkEnd[i] : m_LinkEnd[i];
        for (std::uint32_t l = m_LinkBegin[i]; l < links_end; ++l) Deliver(l, out * m_Weight[l], b_first);
      }
      return;
    }
    // No link ends in the column itself: its cells compute independently,
    // kind by kind, and pass their outputs on afterwards.
    for (std::uint32_t w = column.n_wait_begin; w < column.n_wait_end; ++w) TakePending(m_MayWait[w]);
    const std::uint32_t* kind = column.n_kind;
    ComputeThresholds(kind[kThreshold], kind[kThreshold + 1]);
    ComputeMaxima(kind[kMax], kind[kMax + 1]);
    ComputeNegations(kind[kNot], kind[kNot + 1]);
    ComputeProducts(kind[kMul], kind[kMul + 1]);
    ComputePerceptions(kind[kPerception], kind[kPerception + 1]);
    ComputeActions(p_interface, kind[kAction], kind[kAction + 1]);

    float* in = m_Input.data();
    const float* out = m_Output.data();
    const std::uint32_t* source = m_Source.data();
    const std::uint32_t* target = m_Target.data();
    const float* weight = m_Weight.data();
    for (int part = 0; part < (b_first ? 1 : 2); ++part) {
      const std::uint32_t* at = column.n_link + part * kRules;
      const std::uint32_t adds_end = b_first ? at[kMultiply] : at[kAddWhileAggregating];
      // Both adding rules lie together: while aggregating they are one.
      for (std::uint32_t l = at[kAdd]; l < adds_end; ++l) in[target[l]] += out[source[l]] * weight[l];
      for (std::uint32_t l = at[kMultiply]; l < at[kMultiply + 1]; ++l) Multiply(target[l], out[source[l]] * weight[l]);
      for (std::uint32_t l = at[kRecursive]; l < at[kRecursive + 1]; ++l) {
        m_Pending[target[l]].push_back(out[source[l]] * weight[l]);
      }
    }
  }

  bool m_bRecursive;
  unsigned int m_nAlpha;
  std::size_t m_nAlphaCells = 0;
  std::size_t m_nAlphaColumns = 0;
  std::size_t m_nColumn0Cells = 0;
  std::vector<Column> m_Columns;
  // The cells' indices in the grid's column order, top to bottom.
  std::vector<std::uint32_t> m_RowOrder;
  // One entry per cell.
  std::vector<Kind> m_Kind;
  std::vector<float> m_Input, m_Output;
  // Flags as int: a byte-sized store may alias any value and forces reloads.
  std::vector<int> m_Symmetrical, m_DirectOutput, m_Aggregator, m_Keep, m_FirstInput;
  std::vector<float> m_Threshold, m_Max;
  std::vector<quarvel::QVNLPerception*> m_Perception;
  std::vector<quarvel::QVNLAction*> m_Action;
  std::vector<std::vector<float>> m_Pending;
  std::vector<std::uint32_t> m_LinkBegin, m_AlphaLinkEnd, m_LinkEnd;
  std::vector<std::uint32_t> m_MayWait;
  // One entry per link.
  std::vector<std::uint32_t> m_Source, m_Target;
  std::vector<float> m_Weight;
  std::vector<Rule> m_Rule;
  std::vector<quarvel::QVAction*> m_Proposals;
  // The alpha perceptions' values, one row per visible object; the row of
  // the object being looked at, null in the beta columns.
  std::vector<std::uint32_t> m_ValueSlot;
  std::size_t m_nValuesPerObject = 0;
  std::vector<float> m_Values;
  float* m_pRow = nullptr;
  bool m_bReplay = false;
};

}  // namespace flat_grid

#endif
