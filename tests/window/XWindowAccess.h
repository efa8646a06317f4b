#ifndef VIVARION_TESTS_XWINDOWACCESS_H
#define VIVARION_TESTS_XWINDOWACCESS_H

// What the window tests read from X, kept apart from the test code because
// Xlib's macros (None, Bool, Status...) clash with the test framework.

#include <string>
#include <vector>

namespace xwin {

struct Rgb {
  int r, g, b;
};

// Display and window as the video driver exposes them.
void SetWindow(void* p_display, unsigned long n_window);
// Without a window manager the window never gets focus by itself.
void Focus();
std::string Caption();
// The window's pixels, row by row; empty when X gives no image.
bool Grab(std::vector<Rgb>& pixels, int& n_width, int& n_height);

}  // namespace xwin

#endif
