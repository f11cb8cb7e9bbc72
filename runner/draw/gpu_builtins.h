#pragma once
// The gpu_* built-ins: the render and sampler states of the render-state
// cache one by one, the cache's state stack, and the whole state as a
// ds_map. They exist only in layer-format games (see Init3DFunctions).

void GPU_RegisterFunctions();
