-- The first-frame anchor: a window of the size asked, no sound.
function love.conf(t)
  t.window.width = tonumber(os.getenv("WINDOW_WIDTH") or "1024")
  t.window.height = tonumber(os.getenv("WINDOW_HEIGHT") or "768")
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
end
