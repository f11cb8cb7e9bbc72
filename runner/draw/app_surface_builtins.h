#pragma once
// The application-surface switches: whether the room is drawn into the
// application surface and whether the runner presents that surface itself.
// The maker-named group registers them at their places.

struct RValue;
class CInstance;

void F_ApplicationSurfaceEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ApplicationSurfaceDrawEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
