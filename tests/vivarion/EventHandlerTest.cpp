// The event handler: which handler each event of the 3D engine reaches, with
// which arguments, and what the engine is answered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CEventHandler.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"

namespace {

// Records each handler call as text and answers `answer`.
class RecordingHandler : public CEventHandler {
 public:
  std::vector<std::string> calls;
  // One answer serves all handlers, so a test can follow it back through OnEvent.
  bool answer = false;

  // Control comes before shift here, the reverse of the parameter order of KeyEvent below.
  bool OnKeyDown(int n_key, int c_char, bool b_control, bool b_shift) override {
    return Note("OnKeyDown", n_key, c_char, b_control, b_shift);
  }
  bool OnKeyUp(int n_key, int c_char, bool b_control, bool b_shift) override {
    return Note("OnKeyUp", n_key, c_char, b_control, b_shift);
  }
  bool OnLeftMouseDown(int x, int y) override { return Note("OnLeftMouseDown", x, y); }
  bool OnRightMouseDown(int x, int y) override { return Note("OnRightMouseDown", x, y); }
  bool OnMiddleMouseDown(int x, int y) override { return Note("OnMiddleMouseDown", x, y); }
  bool OnLeftMouseUp(int x, int y) override { return Note("OnLeftMouseUp", x, y); }
  bool OnRightMouseUp(int x, int y) override { return Note("OnRightMouseUp", x, y); }
  bool OnMiddleMouseUp(int x, int y) override { return Note("OnMiddleMouseUp", x, y); }
  bool OnMouseMove(int x, int y) override { return Note("OnMouseMove", x, y); }
  bool OnMouseWheel(float f_wheel) override {
    // std::to_string writes a float with six decimals, so -1.5 is recorded as "-1.500000".
    calls.push_back("OnMouseWheel(" + std::to_string(f_wheel) + ")");
    return answer;
  }

 private:
  bool Note(const char* name, int a, int b) {
    calls.push_back(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    return answer;
  }
  bool Note(const char* name, int a, int b, bool c, bool d) {
    // The two flags are promoted to int and appear as 0 or 1, control first.
    calls.push_back(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) +
                    "," + std::to_string(c) + "," + std::to_string(d) + ")");
    return answer;
  }
};

// The kinds of event share one union in SEvent, which starts out uninitialised, so each field of
// the key variant is set here. Shift is passed before control.
irr::SEvent KeyEvent(irr::EKEY_CODE e_key, wchar_t c_char, bool b_down, bool b_shift,
                     bool b_control) {
  irr::SEvent event;
  event.EventType = irr::EET_KEY_INPUT_EVENT;
  event.KeyInput.Key = e_key;
  event.KeyInput.Char = c_char;
  event.KeyInput.PressedDown = b_down;
  event.KeyInput.Shift = b_shift;
  event.KeyInput.Control = b_control;
  return event;
}

irr::SEvent MouseEvent(int n_code, int x, int y, float f_wheel = 0.0f) {
  irr::SEvent event;
  event.EventType = irr::EET_MOUSE_INPUT_EVENT;
  // The cases pass plain numbers, which the cast turns into the engine's codes: 0 to 2 for buttons
  // going down, 3 to 5 for buttons going up, 6 for a move, 7 for the wheel.
  event.MouseInput.Event = static_cast<irr::EMOUSE_INPUT_EVENT>(n_code);
  event.MouseInput.X = x;
  event.MouseInput.Y = y;
  event.MouseInput.Wheel = f_wheel;
  event.MouseInput.ButtonStates = 0;
  event.MouseInput.Shift = false;
  event.MouseInput.Control = false;
  return event;
}

irr::SEvent OtherEvent(irr::EEVENT_TYPE e_type) {
  irr::SEvent event;
  event.EventType = e_type;
  // These two writes have to come first. They share storage with the GUI and log variants filled
  // in below and would overwrite them if they came later.
  event.UserEvent.UserData1 = 0;
  event.UserEvent.UserData2 = 0;
  if (e_type == irr::EET_GUI_EVENT) {
    event.GUIEvent.Caller = nullptr;
    event.GUIEvent.Element = nullptr;
    event.GUIEvent.EventType = irr::gui::EGET_ELEMENT_HOVERED;
  }
  if (e_type == irr::EET_LOG_TEXT_EVENT) {
    // A string literal outlives the event, so copies of the event may keep the pointer.
    event.LogEvent.Text = "text";
    event.LogEvent.Level = irr::ELL_INFORMATION;
  }
  return event;
}

// One event with the exact text that the recording handler should note for it.
struct Case {
  const char* what;
  irr::SEvent event;
  const char* call;  // null: no handler is called
};

std::vector<Case> Cases() {
  // In the first row shift is true and control false, and since handlers take control first the
  // text ends in "0,1". The accented letter has code 233 and must arrive whole, neither narrowed
  // nor negative. Wheel events carry a position too, but their handler receives the wheel value
  // alone.
  return {
      {"key down with shift", KeyEvent(irr::KEY_KEY_A, L'A', true, true, false),
       "OnKeyDown(65,65,0,1)"},
      {"key up with control", KeyEvent(irr::KEY_KEY_A, L'a', false, false, true),
       "OnKeyUp(65,97,1,0)"},
      {"key with a wide character", KeyEvent(irr::KEY_KEY_E, L'\u00e9', true, false, false),
       "OnKeyDown(69,233,0,0)"},
      {"left down", MouseEvent(0, 10, 20), "OnLeftMouseDown(10,20)"},
      {"right down", MouseEvent(1, 11, 21), "OnRightMouseDown(11,21)"},
      {"middle down", MouseEvent(2, 12, 22), "OnMiddleMouseDown(12,22)"},
      {"left up", MouseEvent(3, 13, 23), "OnLeftMouseUp(13,23)"},
      {"right up", MouseEvent(4, 14, 24), "OnRightMouseUp(14,24)"},
      {"middle up", MouseEvent(5, 15, 25), "OnMiddleMouseUp(15,25)"},
      {"moved", MouseEvent(6, -3, 640), "OnMouseMove(-3,640)"},
      {"wheel", MouseEvent(7, 99, 99, -1.5f), "OnMouseWheel(-1.500000)"},
      {"left double click", MouseEvent(8, 1, 1), nullptr},
      {"middle triple click", MouseEvent(13, 1, 1), nullptr},
      {"GUI event", OtherEvent(irr::EET_GUI_EVENT), nullptr},
      {"log text", OtherEvent(irr::EET_LOG_TEXT_EVENT), nullptr},
      {"user event", OtherEvent(irr::EET_USER_EVENT), nullptr},
  };
}

}  // namespace

TEST(EventHandler, EachEventReachesItsHandler) {
  for (bool b_answer : {false, true}) {
    for (const Case& c : Cases()) {
      // A fresh handler for each case, so its list holds the calls of this one event.
      RecordingHandler handler;
      handler.answer = b_answer;
      const bool b_result = handler.OnEvent(c.event);
      if (c.call) {
        // Comparing the whole list also rules out a second handler being called for the same
        // event.
        EXPECT_EQ(handler.calls, std::vector<std::string>{c.call}) << c.what;
        EXPECT_EQ(b_result, b_answer) << c.what;
      } else {
        EXPECT_TRUE(handler.calls.empty()) << c.what;
        // This holds with the answer set to true as well: an event without a handler is reported
        // as not absorbed.
        EXPECT_FALSE(b_result) << c.what;
      }
    }
  }
}

TEST(EventHandler, TheNativeHandlersAnswerFalse) {
  CEventHandler handler;
  // The base class can be used on its own, and its handlers leave each event unabsorbed.
  for (const Case& c : Cases()) EXPECT_FALSE(handler.OnEvent(c.event)) << c.what;
  EXPECT_FALSE(handler.OnKeyDown(1, 2, true, true));
  EXPECT_FALSE(handler.OnMouseWheel(1.0f));
}

// Through the device: what the window delivers reaches the handler set with
// SetEventHandler, and its answer decides whether the event was absorbed.
TEST(EventHandler, TheDeviceDeliversToTheHandlerOfSetEventHandler) {
  vivtest::InitNullWorld();
  irr::IrrlichtDevice* p_device = CWorld::TestSeam::GetDevice();
  for (const Case& c : Cases()) {
    if (c.event.EventType == irr::EET_LOG_TEXT_EVENT) continue;  // the logger's, not input
    RecordingHandler handler;
    handler.answer = true;
    // The handler lives for one pass of the loop. Its destructor detaches it, so the device is not
    // left with a dead receiver before the next one is set.
    CWorld::SetEventHandler(&handler);
    const bool b_absorbed = p_device->postEventFromUser(c.event);
    if (c.call) {
      EXPECT_EQ(handler.calls, std::vector<std::string>{c.call}) << c.what;
      EXPECT_TRUE(b_absorbed) << c.what;
    } else {
      // The result is not checked here, because the device can offer an event that its receiver
      // declined to the GUI and the scene, whose answers say nothing about this handler.
      EXPECT_TRUE(handler.calls.empty()) << c.what;
    }
  }
  CWorld::SetEventHandler(nullptr);
  RecordingHandler unused;
  p_device->postEventFromUser(Cases()[0].event);
  EXPECT_TRUE(unused.calls.empty());
}

TEST(EventHandler, AHandlerDestroyedWhileAttachedIsDetached) {
  vivtest::InitNullWorld();
  irr::IrrlichtDevice* p_device = CWorld::TestSeam::GetDevice();
  RecordingHandler kept;
  {
    RecordingHandler dropped;
    CWorld::SetEventHandler(&dropped);
  }
  // The destructor of the attached handler has to clear the device's receiver, or the post below
  // would call into a destroyed object.
  EXPECT_EQ(p_device->getEventReceiver(), nullptr);
  p_device->postEventFromUser(Cases()[0].event);  // reaches no freed handler

  // Destroying a handler that is not attached leaves the attached one.
  CWorld::SetEventHandler(&kept);
  { RecordingHandler other; }
  // A destructor that cleared the receiver without comparing it with itself would have detached
  // kept here.
  EXPECT_EQ(p_device->getEventReceiver(), &kept);
  // Kept is a local, so it is detached before it goes out of scope.
  CWorld::SetEventHandler(nullptr);
}
