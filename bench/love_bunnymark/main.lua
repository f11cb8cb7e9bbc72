-- The sprite anchor (bench_sprites_vs_love): BUNNIES sprites of 32 x 32
-- pixels (4-pixel stripes of two colours across and down) start at random
-- places with a random speed of -2 .. 2 pixels a frame on each axis, bounce
-- off the edges of 0 .. 608 across and 0 .. 448 down and are each drawn
-- every frame. After SECONDS_RUN seconds it prints the frames it finished.
local count = tonumber(os.getenv("BUNNIES") or "20000")
local seconds = tonumber(os.getenv("SECONDS_RUN") or "5")
local right, bottom = 640 - 32, 480 - 32
local picture
local xs, ys, dxs, dys = {}, {}, {}, {}
local frames, started = 0, 0

local function stripes(x, y)
  local red = x % 8 < 4 and 1 or 128 / 255
  local blue = y % 8 < 4 and 1 or 51 / 255
  return red, 128 / 255, blue, 1
end

function love.load()
  local pixels = love.image.newImageData(32, 32)
  pixels:mapPixel(stripes)
  picture = love.graphics.newImage(pixels)
  local random = love.math.newRandomGenerator(20260101)
  for i = 1, count do
    xs[i], ys[i] = random:random() * right, random:random() * bottom
    dxs[i], dys[i] = random:random() * 4 - 2, random:random() * 4 - 2
  end
  started = love.timer.getTime()
end

function love.update()
  for i = 1, count do
    local x, y = xs[i] + dxs[i], ys[i] + dys[i]
    if x < 0 or x > right then dxs[i] = -dxs[i] end
    if y < 0 or y > bottom then dys[i] = -dys[i] end
    xs[i], ys[i] = x, y
  end
end

function love.draw()
  local draw = love.graphics.draw
  for i = 1, count do draw(picture, xs[i], ys[i]) end
  frames = frames + 1
  local spent = love.timer.getTime() - started
  if spent >= seconds then
    print(("bunnies=%d frames=%d seconds=%.2f fps=%.1f"):format(count, frames, spent, frames / spent))
    love.event.quit()
  end
end
