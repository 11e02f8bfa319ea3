#include "engine/engine.h"
namespace lumavex::engine {
int abiVersion() { return 1; }
}
