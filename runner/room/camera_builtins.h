#pragma once
// The camera_* and view_* built-ins; registered before every other group so
// they take the first function-table indices.

void Camera_RegisterFunctions();
