-- The particle anchor: a 640 x 480 window, no sound, no vertical sync.
function love.conf(t)
  t.window.width, t.window.height, t.window.vsync = 640, 480, 0
  t.modules.audio, t.modules.sound = false, false
end
