// The dialog manager: modeless dialogs made from a module's dialog templates.
#pragma once

#include "platform/win16/styles.h"
#include "platform/win16/types.h"
#include "platform/win16/window.h"

// A procedure instance for hInstance: on this platform the procedure itself.
DLGPROC MakeProcInstance(DLGPROC lpProc, HINSTANCE hInstance);

// Creates the modeless dialog of template lpszTemplate (names match without regard to case)
// among hInstance's resources, owned by hWndOwner, with lpDialogFunc as its procedure. The
// dialog and its controls take the template's positions and sizes (dialog units, 2 x 2 pixels
// each); every control starts showing its template text on a white surface. The first
// WS_TABSTOP control gets the focus, then the procedure gets WM_INITDIALOG. Returns the
// dialog's handle, or 0 when there is no such template.
HWND CreateDialog(HINSTANCE hInstance, LPCSTR lpszTemplate, HWND hWndOwner, DLGPROC lpDialogFunc);
