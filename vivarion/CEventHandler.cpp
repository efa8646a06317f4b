/*
 * Sorts Irrlicht's input events into one virtual call per kind and returns that call's answer as
 * OnEvent's own. Key and mouse events are unpacked into plain numbers first, so an override needs
 * no knowledge of the event structure. On destruction the handler is withdrawn from CWorld.
 */
#include "CEventHandler.h"

#include <cstdint>

#include "CWorld.h"
#include "quarvel/qvlifetime.h"

// A script can drop the handler it attached: the device must not keep it.
CEventHandler::~CEventHandler() {
  quarvel::QVNotifyDestroyed(this);
  CWorld::ForgetEventHandler(this);
}

bool CEventHandler::OnEvent(const irr::SEvent& event) {
  if (event.EventType == irr::EET_KEY_INPUT_EVENT) {
    const irr::SEvent::SKeyInput& key = event.KeyInput;
    // The character goes over unsigned: never sign-extended.
    const int c_char = static_cast<int>(static_cast<std::uint32_t>(key.Char));
    // Press and release arrive as the same event type and are told apart by this flag alone.
    if (key.PressedDown)
      return OnKeyDown(static_cast<int>(key.Key), c_char, key.Control, key.Shift);
    return OnKeyUp(static_cast<int>(key.Key), c_char, key.Control, key.Shift);
  }
  if (event.EventType == irr::EET_MOUSE_INPUT_EVENT) {
    const irr::SEvent::SMouseInput& mouse = event.MouseInput;
    switch (mouse.Event) {
      case irr::EMIE_LMOUSE_PRESSED_DOWN:
        return OnLeftMouseDown(mouse.X, mouse.Y);
      case irr::EMIE_RMOUSE_PRESSED_DOWN:
        return OnRightMouseDown(mouse.X, mouse.Y);
      case irr::EMIE_MMOUSE_PRESSED_DOWN:
        return OnMiddleMouseDown(mouse.X, mouse.Y);
      case irr::EMIE_LMOUSE_LEFT_UP:
        return OnLeftMouseUp(mouse.X, mouse.Y);
      case irr::EMIE_RMOUSE_LEFT_UP:
        return OnRightMouseUp(mouse.X, mouse.Y);
      case irr::EMIE_MMOUSE_LEFT_UP:
        return OnMiddleMouseUp(mouse.X, mouse.Y);
      case irr::EMIE_MOUSE_MOVED:
        return OnMouseMove(mouse.X, mouse.Y);
      case irr::EMIE_MOUSE_WHEEL:
        // The wheel handler gets the turn without the pointer position, unlike the other mouse
        // handlers.
        return OnMouseWheel(mouse.Wheel);
      default:
        // Double and triple clicks and anything newer have no handler.
        return false;
    }
  }
  // Other event types, such as GUI events, end here and count as not handled.
  return false;
}

// These defaults let a subclass override just the inputs it wants; the rest stay unhandled.
bool CEventHandler::OnKeyDown(int, int, bool, bool) { return false; }
bool CEventHandler::OnKeyUp(int, int, bool, bool) { return false; }
bool CEventHandler::OnLeftMouseDown(int, int) { return false; }
bool CEventHandler::OnRightMouseDown(int, int) { return false; }
bool CEventHandler::OnMiddleMouseDown(int, int) { return false; }
bool CEventHandler::OnLeftMouseUp(int, int) { return false; }
bool CEventHandler::OnRightMouseUp(int, int) { return false; }
bool CEventHandler::OnMiddleMouseUp(int, int) { return false; }
bool CEventHandler::OnMouseMove(int, int) { return false; }
bool CEventHandler::OnMouseWheel(float) { return false; }
