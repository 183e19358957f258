// The text of kelp.rc, KELP's resource script, which the build embeds in the library.
#pragma once

extern const char kKelpResourceScript[];
