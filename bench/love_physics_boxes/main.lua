-- The falling-boxes anchor (bench_physics_vs_love, scene "boxes"): BODIES
-- dynamic 8 x 8 boxes (density 1, friction 0.5, restitution 0.2) start at
-- random places from 10 .. 630 across and up to 2000 px above a 640 x 480 box
-- of static walls (a floor and two sides, 4 px thick), 32 px a metre, gravity
-- 300 px/s². The world is stepped 1/60 s a frame (LÖVE's 8 velocity and
-- 3 position iterations) and every box is drawn as a filled 8 x 8
-- rectangle. After 120 settling steps the clock starts; after SECONDS_RUN
-- seconds it prints the frames it finished.
local count = tonumber(os.getenv("BODIES") or "2000")
local seconds = tonumber(os.getenv("SECONDS_RUN") or "5")
local world
local boxes = {}
local frames, started = 0, 0

local function fixed(x, y, width, height)
  local body = love.physics.newBody(world, x, y, "static")
  love.physics.newFixture(body, love.physics.newRectangleShape(width, height))
end

function love.load()
  love.physics.setMeter(32)
  world = love.physics.newWorld(0, 300, true)
  fixed(320, 478, 640, 4)
  fixed(2, 240, 4, 480)
  fixed(638, 240, 4, 480)
  local random = love.math.newRandomGenerator(20260101)
  local square = love.physics.newRectangleShape(8, 8)
  for i = 1, count do
    local body = love.physics.newBody(world, 10 + random:random() * 620, -2000 * random:random(), "dynamic")
    local fixture = love.physics.newFixture(body, square, 1)
    fixture:setFriction(0.5)
    fixture:setRestitution(0.2)
    boxes[i] = body
  end
  for _ = 1, 120 do world:update(1 / 60) end
  started = love.timer.getTime()
end

function love.update()
  world:update(1 / 60)
end

function love.draw()
  local rectangle = love.graphics.rectangle
  for i = 1, count do
    local x, y = boxes[i]:getPosition()
    rectangle("fill", x - 4, y - 4, 8, 8)
  end
  frames = frames + 1
  local spent = love.timer.getTime() - started
  if spent >= seconds then
    print(("bodies=%d frames=%d seconds=%.2f fps=%.1f"):format(count, frames, spent, frames / spent))
    love.event.quit()
  end
end
