#pragma once

// The decisions of the Win32 windows that need no window: sizes at a DPI, the splash's place,
// the theme read from the system. Pure, so they are tested without a desktop.

#include <windows.h>

#include <optional>
#include <string_view>

#include "bridge/app_windows.hpp"
#include "shell/win32/webview2.hpp"

namespace vidlark::shell::win32 {

// Logical pixels (96 per inch) at `dpi`, rounded to the nearest device pixel.
inline int scaled(int logical, unsigned dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

struct Size {
  int width = 0;
  int height = 0;
};

// The smallest inner size the user may drag a window to, in logical pixels; none is 0 × 0.
inline Size minimum_size(const bridge::WindowSpec& spec) {
  if (!spec.resizable) return {};
  return {spec.min_width, spec.min_height};
}

// A `width` × `height` rectangle in the middle of `area` (a monitor's work area).
inline RECT centred_in(const RECT& area, int width, int height) {
  const int left = area.left + (area.right - area.left - width) / 2;
  const int top = area.top + (area.bottom - area.top - height) / 2;
  return RECT{left, top, left + width, top + height};
}

// AppsUseLightTheme: 0 is dark; absent (older systems) or anything else is light.
inline bool dark_theme_from(std::optional<DWORD> apps_use_light_theme) {
  return apps_use_light_theme && *apps_use_light_theme == 0;
}

// WM_SETTINGCHANGE names what changed in its text; the colours are "ImmersiveColorSet".
inline bool is_theme_change(const wchar_t* setting) {
  return setting && std::wstring_view(setting) == L"ImmersiveColorSet";
}

// The pages' own background in each theme, painted before the first page shows, so no
// white flashes up in a dark window.
inline COREWEBVIEW2_COLOR page_background(bool dark) {
  return dark ? COREWEBVIEW2_COLOR{255, 9, 9, 11} : COREWEBVIEW2_COLOR{255, 249, 250, 251};
}

inline COLORREF colour_of(COREWEBVIEW2_COLOR colour) {
  return RGB(colour.R, colour.G, colour.B);
}

}  // namespace vidlark::shell::win32
