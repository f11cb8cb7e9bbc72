-- The text anchor: 640 x 480, no vsync, no sound.
function love.conf(t) t.window.width = 640; t.window.height = 480; t.window.vsync = 0; t.modules.audio = false; t.modules.sound = false end
