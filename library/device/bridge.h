// Library state kept from initialisation to unload.
#pragma once

#include "platform/win16/types.h"

// KELP's instance handle, stored by LIBMAIN; names the module whose resources the progress
// dialog is made from.
extern HINSTANCE hKelpInstance;
