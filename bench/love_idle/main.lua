-- The idle anchor: an empty window held at 60 frames per second by LÖVE's own
-- capped loop (events, update, clear and present, then love.timer.sleep until
-- the next frame's time). Runs SECONDS_RUN seconds, then prints the frame
-- rate kept from the 60th frame on (past the first frames' start-up work).
local SECONDS = tonumber(os.getenv("SECONDS_RUN") or "5")
local PERIOD = 1 / 60
function love.run()
  local start = love.timer.getTime()
  local due = start
  local frames, t0 = 0, nil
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
    if frames == 60 then t0 = now end
    if t0 and frames > 60 and now - start >= SECONDS then
      print(string.format("frames=%d seconds=%.2f fps=%.1f", frames - 60, now - t0, (frames - 60) / (now - t0)))
      return 0
    end
    due = due + PERIOD
    if due > now then love.timer.sleep(due - now) else due = now end
  end
end
