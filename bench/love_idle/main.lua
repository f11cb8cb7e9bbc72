-- The idle anchor: an empty window held at 60 frames per second by LÖVE's own
-- capped loop (events, update, clear and present, then love.timer.sleep until
-- the next frame's time). Runs SECONDS_RUN seconds, then prints the frames
-- and the rate.
local SECONDS = tonumber(os.getenv("SECONDS_RUN") or "5")
local PERIOD = 1 / 60
function love.run()
  local t0 = love.timer.getTime()
  local due = t0
  local frames = 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.timer.step()
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    love.graphics.present()
    frames = frames + 1
    local now = love.timer.getTime()
    if now - t0 >= SECONDS then
      print(string.format("frames=%d seconds=%.2f fps=%.1f", frames, now - t0, frames / (now - t0)))
      return 0
    end
    due = due + PERIOD
    if due > now then love.timer.sleep(due - now) else due = now end
  end
end
