// Everything of Windows 3.1 that KELP uses, in one include, as on the original platform.
#pragma once

#include "platform/win16/types.h"
#include "platform/win16/kernel.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/files.h"
#include "platform/win16/user.h"
#include "platform/win16/dialog.h"
#include "platform/win16/gdi.h"
#include "platform/win16/message_queue.h"
#include "platform/win16/messages.h"
#include "platform/win16/resources.h"
#include "platform/win16/wsprintf.h"
