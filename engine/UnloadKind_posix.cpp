#include "engine/UnloadKind.h"

// dlclose and exit() run the library's destructors while its threads still run.
UnloadKind CurrentUnloadKind() { return UnloadKind::Ordinary; }
