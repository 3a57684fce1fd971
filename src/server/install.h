// The composition root: plugs the in-memory host and the companion library into the frame's providers.
#pragma once

namespace lorvane::server {

// Installs the default wiring once; later calls do nothing. Every public entry point calls it.
void install();

}  // namespace lorvane::server
