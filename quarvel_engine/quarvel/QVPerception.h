#ifndef QUARVEL_QVPERCEPTION_H
#define QUARVEL_QVPERCEPTION_H

#include <string>

namespace quarvel {

class QVAgentInterface;

// Base of perceptions: a typed value refreshed from the agent at each thought.
class QVPerception {
 public:
  static constexpr int nTYPEBOOLEAN = 0;
  static constexpr int nTYPENUMBER = 1;

  QVPerception();
  virtual ~QVPerception();
  virtual void UpdateName();
  virtual std::string HumanReadable() = 0;
  virtual std::string HumanReadable(int n_op) = 0;
  virtual void Update(QVAgentInterface& c_agent) = 0;
  virtual bool Eval(int n_op) = 0;
  virtual bool Eval(int n_op, QVPerception& c_perception) = 0;
  virtual bool IsOpUnary(int n_op) = 0;
  virtual QVPerception& CreateRandomTypePerception() = 0;

  void SetName(std::string str_name);
  std::string GetName();
  int GetOpCount() const { return m_nOpCount; }
  bool IsType(int n_type) const { return m_nType == n_type; }
  int GetType() const { return m_nType; }
  // Owned by list: the agent that holds it in its perception list destroys it.
  bool IsOwnedByList() const { return m_bOwnedByList; }
  void SetOwnedByList(bool b_owned) { m_bOwnedByList = b_owned; }

 protected:
  int m_nType;
  int m_nOpCount;
  std::string m_strName;
  bool m_bOwnedByList;
};

}  // namespace quarvel

#endif
