#pragma once
// Visible virtual buttons drawn over the finished frame as opaque white
// rectangles, in the GUI's coordinates mapped onto where the application
// surface is shown. Once per frame, after the step, before the present.

void IO_DrawVirtualKeys();
