/*
 * Reads the window under test through one display and one window held in file-level globals, so
 * SetWindow has to come before the other calls. Grab turns the window's contents into a flat list
 * of rows, the pixel at x, y standing at y * width + x.
 */
#include "XWindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xwin {
namespace {

Display* g_pDisplay = nullptr;
Window g_nWindow = 0;

}  // namespace

void SetWindow(void* p_display, unsigned long n_window) {
  g_pDisplay = static_cast<Display*>(p_display);
  g_nWindow = static_cast<Window>(n_window);
}

void Focus() {
  XSetInputFocus(g_pDisplay, g_nWindow, RevertToParent, CurrentTime);
  XSync(g_pDisplay, False);
}

std::string Caption() {
  char* p_name = nullptr;
  std::string str_name;
  if (XFetchName(g_pDisplay, g_nWindow, &p_name) && p_name) {
    // Xlib allocates the name, so it is copied before XFree takes it back.
    str_name = p_name;
    XFree(p_name);
  }
  return str_name;
}

bool Grab(std::vector<Rgb>& pixels, int& n_width, int& n_height) {
  XSync(g_pDisplay, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(g_pDisplay, g_nWindow, &attributes)) return false;
  XImage* p_image = XGetImage(g_pDisplay, g_nWindow, 0, 0,
                              static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!p_image) return false;
  n_width = attributes.width;
  n_height = attributes.height;
  pixels.clear();
  for (int y = 0; y < n_height; ++y)
    for (int x = 0; x < n_width; ++x) {
      // Red is taken from bits 16 to 23, green from 8 to 15, blue from 0 to 7: 0x646565 becomes
      // 100, 101, 101.
      const unsigned long pixel = XGetPixel(p_image, x, y);
      pixels.push_back({static_cast<int>((pixel >> 16) & 0xFF),
                        static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)});
    }
  XDestroyImage(p_image);
  return true;
}

}  // namespace xwin
