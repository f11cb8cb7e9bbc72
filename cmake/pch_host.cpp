// Compiled only to make its target's precompiled header, which other targets reuse.
