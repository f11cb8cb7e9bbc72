-- The plain particle anchor (bench_particles_vs_love, kind "plain"): one
-- system of at most PARTICLES particles in the middle of a 640 x 480 window,
-- each living 2 s, leaving at 40 .. 160 px/s in any direction, falling at
-- 60 px/s², shrinking from the whole to half of an 8-pixel soft disc and
-- turning from orange to a transparent red; PARTICLES/120 (whole) are made
-- each 1/60 s step, and the system holds 120 steps of them.
-- Its warm-up is a single 2 s update, which fills the system at once (the
-- race's own side copies that burst). Each frame steps it 1/60 s; after
-- SECONDS_RUN seconds (or, with FRAMES set, after that many frames: the race
-- runs a fixed number so both sides draw the same frames) it prints the
-- frames it finished and the particles alive.
-- Whole particles a 1/60 s step, as the race's own side streams them: the
-- system holds 2 s of them.
local limit = math.floor(tonumber(os.getenv("PARTICLES") or "50000") / 120) * 120
local seconds = tonumber(os.getenv("SECONDS_RUN") or "5")
local frameCount = tonumber(os.getenv("FRAMES") or "0")
local system
local frames, started = 0, 0

local function disc(x, y)
  local distance = math.sqrt((x - 3.5) ^ 2 + (y - 3.5) ^ 2)
  return 1, 1, 1, math.max(0, 1 - distance / 4)
end

function love.load()
  local pixels = love.image.newImageData(8, 8)
  pixels:mapPixel(disc)
  system = love.graphics.newParticleSystem(love.graphics.newImage(pixels), limit)
  system:setPosition(320, 240)
  system:setParticleLifetime(2)
  system:setEmissionRate(limit / 2)
  system:setDirection(0)
  system:setSpread(math.pi * 2)
  system:setSpeed(40, 160)
  system:setLinearAcceleration(0, 60)
  system:setSizes(1, 0.5)
  system:setColors(1, 0.8, 0.2, 1, 1, 0.2, 0.1, 0)
  love.math.setRandomSeed(20260101)
  system:start()
  system:update(2)
  started = love.timer.getTime()
end

function love.update()
  system:update(1 / 60)
end

function love.draw()
  love.graphics.draw(system)
  frames = frames + 1
  local spent = love.timer.getTime() - started
  if (frameCount > 0 and frames >= frameCount) or (frameCount <= 0 and spent >= seconds) then
    print(("particles=%d live=%d frames=%d seconds=%.2f fps=%.1f"):format(limit, system:getCount(), frames, spent,
                                                                          frames / spent))
    love.event.quit()
  end
end
