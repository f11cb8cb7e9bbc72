-- A settled stack of mixed bodies: BODIES bodies in columns of 40 standing on the floor of a 640x480 box of static
-- walls, by turns circles of radius 4, 8x8 boxes and hexagons of radius 4 (density 1, friction 0.5, restitution
-- 0.2), 32 px a metre, gravity 300 px/s^2, stepped at 1/60 s (8 velocity / 3 position iterations) and each drawn
-- as an 8x8 rectangle every frame; prints frames rendered in SECONDS_RUN s after 120 settling steps.
local N = tonumber(os.getenv("BODIES") or "1000")
local SECONDS = tonumber(os.getenv("SECONDS_RUN") or "5")
local world, bodies, frames, t0
function love.load()
  love.physics.setMeter(32)
  world = love.physics.newWorld(0, 300, true)
  local function wall(x, y, w, h)
    local b = love.physics.newBody(world, x, y, "static")
    love.physics.newFixture(b, love.physics.newRectangleShape(w, h))
  end
  wall(320, 478, 640, 4); wall(2, 240, 4, 480); wall(638, 240, 4, 480)
  local hexagon = {}
  for k = 0, 5 do hexagon[#hexagon + 1] = 4 * math.cos(k * math.pi / 3); hexagon[#hexagon + 1] = 4 * math.sin(k * math.pi / 3) end
  bodies = {}
  for i = 0, N - 1 do
    local column, row = math.floor(i / 40), i % 40
    local b = love.physics.newBody(world, 20 + column * 24 + (row % 2) * 2, 471 - row * 9, "dynamic")
    local kind, shape = i % 3
    if kind == 0 then shape = love.physics.newCircleShape(4)
    elseif kind == 1 then shape = love.physics.newRectangleShape(8, 8)
    else shape = love.physics.newPolygonShape(hexagon) end
    local f = love.physics.newFixture(b, shape, 1)
    f:setFriction(0.5); f:setRestitution(0.2)
    bodies[#bodies + 1] = b
  end
  for _ = 1, 120 do world:update(1 / 60) end
  frames = 0; t0 = love.timer.getTime()
end
function love.update(dt) world:update(1 / 60) end
function love.draw()
  for i = 1, N do local b = bodies[i]; love.graphics.rectangle("fill", b:getX() - 4, b:getY() - 4, 8, 8) end
  frames = frames + 1
  if love.timer.getTime() - t0 >= SECONDS then
    print(string.format("bodies=%d frames=%d seconds=%.2f fps=%.1f", N, frames, love.timer.getTime() - t0, frames / (love.timer.getTime() - t0)))
    love.event.quit()
  end
end
