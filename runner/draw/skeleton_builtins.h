#pragma once
// The skeleton-animation built-ins of the graphics family, from
// skeleton_animation_set to skeleton_get_bounds.

void Graphics_RegisterSkeletonFunctions();
