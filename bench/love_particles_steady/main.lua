-- Steady particles: the particle anchor's stream (2 s lives, gravity, size and colour over life) warmed up by 120 steps
-- of 1/60 s, so every timed frame holds a full stream; prints frames rendered in a fixed wall time.
-- Whole particles a 1/60 s step, as the race's own side streams them: the
-- system holds 2 s of them.
local N = math.floor(tonumber(os.getenv("PARTICLES") or "50000") / 120) * 120
local SECONDS = tonumber(os.getenv("SECONDS_RUN") or "5")
local ps, frames, t0
function love.load()
  local data = love.image.newImageData(8, 8)
  data:mapPixel(function(x, y) local d = math.sqrt((x - 3.5) ^ 2 + (y - 3.5) ^ 2); return 1, 1, 1, math.max(0, 1 - d / 4) end)
  ps = love.graphics.newParticleSystem(love.graphics.newImage(data), N)
  ps:setParticleLifetime(2, 2)
  ps:setEmissionRate(N / 2)
  ps:setSpeed(40, 160)
  ps:setSpread(2 * math.pi)
  ps:setLinearAcceleration(0, 60, 0, 60)
  ps:setSizes(1.0, 0.5)
  ps:setColors(1, 0.8, 0.2, 1, 1, 0.2, 0.1, 0)
  ps:setPosition(320, 240)
  love.math.setRandomSeed(2101988)
  ps:start()
  for _ = 1, 120 do ps:update(1 / 60) end -- warm up to a full system
  frames = 0; t0 = love.timer.getTime()
end
function love.update(dt) ps:update(1 / 60) end
function love.draw()
  love.graphics.draw(ps)
  frames = frames + 1
  if love.timer.getTime() - t0 >= SECONDS then
    print(string.format("particles=%d live=%d frames=%d seconds=%.2f fps=%.1f", N, ps:getCount(), frames, love.timer.getTime() - t0, frames / (love.timer.getTime() - t0)))
    love.event.quit()
  end
end
