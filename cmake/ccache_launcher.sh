#!/bin/sh
# Runs a compile through ccache (the first argument), which takes the
# precompiled headers by their contents (each build folder makes its own) and
# remembers each file's hash by its inode, so the large precompiled headers
# are hashed once, not for every object.
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_INODECACHE=true exec "$@"
