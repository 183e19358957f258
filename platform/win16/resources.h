// Modules' resources: dialog templates read from a resource script (the DIALOG statement with
// CONTROL lines, as a resource compiler takes it) and found again by module and name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/win16/types.h"

namespace win16 {

// One control of a dialog template. Coordinates and sizes are in dialog units.
struct ControlTemplate {
  std::string text;
  std::int16_t id = 0;
  std::string className;  // upper case: "BUTTON", "STATIC", ...
  DWORD style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
};

// A dialog template: the dialog's own frame and its controls in template order.
struct DialogTemplate {
  std::string name;  // as written in the script
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  std::string caption;
  std::vector<ControlTemplate> controls;
};

// Reads every DIALOG of a resource script. Understands // and /* */ comments, decimal and 0x
// numbers (negative ids too), style expressions joined by '|', the STYLE, CAPTION and FONT
// statements and BEGIN/END or braces. A script that cannot be read gives one line naming the
// line and the fault ("resource script line 3: number expected").
platform::Result<std::vector<DialogTemplate>> ParseResourceScript(std::string_view script);

// The dialog template called lpszName (matched without regard to case) among the resources of
// module hInstance; nullptr when there is none.
const DialogTemplate* FindDialogTemplate(HINSTANCE hInstance, LPCSTR lpszName);

}  // namespace win16

// Registers a module (RegisterModule in kernel.h) together with its resources, read from a
// resource script. Returns the instance handle. A script that cannot be read registers nothing
// and returns 0, its reason said in one line on standard error, as a loader refuses a module.
HINSTANCE RegisterModule(LPCSTR lpszModuleName, LPCSTR lpszResourceScript);
