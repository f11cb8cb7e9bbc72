#pragma once
// Opening names below a folder without ever leaving it.
//
// A root is an open folder; a relative name is resolved beneath it, and a
// symbolic link met anywhere below the root (a folder on the way or the last
// component) refuses the name with ELOOP or ENOTDIR, as does a ".." component
// (EXDEV). The kernel does the walk in one call where it can (openat2 with
// RESOLVE_BENEATH); older kernels get the same answers from a walk one
// component at a time with O_NOFOLLOW. Answers are file descriptors (close-on-
// exec) or -1 with errno set.

#include <sys/types.h>

#include <string>

// Opens relative beneath root with the open flags (O_NOFOLLOW and O_CLOEXEC
// are added); an empty relative opens the root itself.
int Beneath_Open(int root, const std::string& relative, int flags, mode_t mode = 0);
// The component-by-component walk Beneath_Open falls back on when the kernel
// has no openat2; the same answers.
int Beneath_OpenByWalking(int root, const std::string& relative, int flags, mode_t mode = 0);
// Opens the folder relative names (O_RDONLY | O_DIRECTORY); with create, every
// missing folder on the way is made (mode 0777 less the umask) first.
int Beneath_OpenFolder(int root, const std::string& relative, bool create);
// Opens the folder holding relative's last component and stores that component
// in leaf. Fails with EINVAL when relative has no last component to stand on
// (empty, or ending in "." or "..").
int Beneath_OpenParent(int root, const std::string& relative, std::string& leaf, bool create);
