#pragma once
// Placeholder until the embedding layer lands.
namespace lumavex::engine {
int abiVersion();
}
