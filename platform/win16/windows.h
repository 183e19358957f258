// Everything of Windows 3.1 that KELP uses, in one include, as on the original platform.
#pragma once

#include "platform/win16/types.h"
#include "platform/win16/kernel.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/files.h"
#include "platform/win16/user.h"
