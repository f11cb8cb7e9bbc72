-- The idle anchor: a 640 x 480 window, no sound, no vertical sync (the loop paces itself).
function love.conf(t) t.window.width = 640; t.window.height = 480; t.window.vsync = 0; t.modules.audio = false; t.modules.sound = false end
