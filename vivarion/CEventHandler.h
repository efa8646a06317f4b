#ifndef VIVARION_CEVENTHANDLER_H
#define VIVARION_CEVENTHANDLER_H

#include <irrlicht.h>

// Turns the 3D engine's single input callback into one overridable handler
// per kind of input. Every handler answers false (not handled) natively.
class CEventHandler : public irr::IEventReceiver {
 public:
  CEventHandler() {}
  // Virtual operations in the order the bridge class overrides them.
  // Destruction detaches the handler from the world runner's window.
  ~CEventHandler() override;
  // Called by the window within the frame loop's message processing; hands
  // the event to the handler of its kind.
  bool OnEvent(const irr::SEvent& event) override;
  // c_char is the key's character code; mouse positions are window pixels.
  virtual bool OnKeyDown(int n_key_code, int c_char, bool b_control, bool b_shift);
  virtual bool OnKeyUp(int n_key_code, int c_char, bool b_control, bool b_shift);
  virtual bool OnLeftMouseDown(int n_x, int n_y);
  virtual bool OnRightMouseDown(int n_x, int n_y);
  virtual bool OnMiddleMouseDown(int n_x, int n_y);
  virtual bool OnLeftMouseUp(int n_x, int n_y);
  virtual bool OnRightMouseUp(int n_x, int n_y);
  virtual bool OnMiddleMouseUp(int n_x, int n_y);
  virtual bool OnMouseMove(int n_x, int n_y);
  virtual bool OnMouseWheel(float f_wheel);
};

#endif
