#ifndef QUARVEL_NODELOOM_INLCOMPONENT_H
#define QUARVEL_NODELOOM_INLCOMPONENT_H

#include <list>
#include <string>

#include "quarvel/nodeloom/qvnlrevision.h"

namespace quarvel {

class QVNLAction;
class QVNLConnection;
class QVNLThinkPlan;

// What every cell of a grid holds: one accumulated input, one output, and the
// outgoing connections that start in its cell. The grid drives components
// only through the eight virtual operations, so a script subclass can stand
// in for any kind; they are declared in this order, before the destructor.
// The small native rules are defined here, so that a think step that knows a
// component's exact kind can run them without a virtual call.
class INLComponent {
 public:
  static constexpr unsigned int VANILLA = 0;
  static constexpr unsigned int AGREGATOR = 1;  // spelled as scripts have always seen it
  static constexpr unsigned int INTERNALPERCEPTION = 2;
  static constexpr unsigned int EXTERNALPERCEPTION = 3;
  static constexpr unsigned int ACTION = 4;

  INLComponent() = default;
  INLComponent(const INLComponent&) = delete;
  INLComponent& operator=(const INLComponent&) = delete;

  // A new component of the same kind for agent n_target_id, owned by the
  // caller; none here.
  virtual INLComponent* Clone(int n_target_id);
  virtual void Reset(bool /*b_reset_agregators*/) {
    m_fInput = 0.0f;
    m_fOutput = 0.0f;
  }
  virtual void AddInput(float f_input, bool /*b_aggregation*/) { m_fInput += f_input; }
  virtual void AddRecursiveInput(float f_input) {
    m_RecursiveInputList.push_back(f_input);
    QVNLQueuedOne();
  }
  virtual void ProcessRescursiveInputs();  // spelled as scripts have always called it
  // Computes the output; the action the component proposes (its agent's,
  // not the caller's), or null.
  virtual QVNLAction* Compute();
  virtual std::string HumanReadable();
  virtual void SetParameterValue(int n_val) { m_nParameterValue = n_val; }
  // Never destroys the listed connections: the grid owns them.
  virtual ~INLComponent();

  void InitComponent(bool b_parameter);
  float GetInput() const { return m_fInput; }
  float GetOutput() const { return m_fOutput; }
  bool HasParameter() const { return m_bParameter; }
  int GetParameterValue() const { return m_nParameterValue; }
  void SetX(unsigned int n_x) {
    m_nX = n_x;
    QVNLChanged();
  }
  void SetY(unsigned int n_y) {
    m_nY = n_y;
    QVNLChanged();
  }
  unsigned int GetX() const { return m_nX; }
  unsigned int GetY() const { return m_nY; }
  unsigned int GetComponentType() const { return m_nComponentType; }

  // Links a connection that starts in this cell; the grid keeps owning it.
  // The library changes the list through this and the two below only, each
  // announcing the change (QVNLChanged) so that a running think step sees it.
  void AddConnection(QVNLConnection* p_connection);
  // Unlinks the first listed connection with the same four coordinates.
  void RemoveConnection(QVNLConnection* p_connection);
  // Unlinks every listing of this very connection, one that is being
  // destroyed: comparing cells could leave it listed in place of another
  // connection between the same cells.
  void ForgetConnection(QVNLConnection* p_connection);
  // The list itself. A change made through it instead is laid out by the
  // next think step; one already running notices it only once announced.
  std::list<QVNLConnection*>& GetConnectionList() { return m_Connections; }
  // The first listed connection that ends in that cell (the grid's), or null.
  QVNLConnection* GetConnectionByTarget(unsigned int n_x, unsigned int n_y);

 protected:
  friend class QVNLThinkPlan;  // reads and queues recursive inputs

  void SetOutput(float f_output) { m_fOutput = f_output; }

  float m_fInput = 0.0f;
  float m_fOutput = 0.0f;
  bool m_bParameter = false;
  int m_nParameterValue = -1;
  unsigned int m_nX = 0;
  unsigned int m_nY = 0;
  unsigned int m_nComponentType = VANILLA;
  std::list<QVNLConnection*> m_Connections;
  std::list<float> m_RecursiveInputList;
};

}  // namespace quarvel

#endif
