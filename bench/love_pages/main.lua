-- The first-frame anchor: loads every texture page PAGES_DIR/page_N.png
-- (N = 0 .. PAGE_COUNT - 1) with love.graphics.newImage, as a game that
-- loads its pages at start does, and draws them all scaled down in its
-- first frame. The bench measures the time to that frame's present.
local dir = os.getenv("PAGES_DIR") or "."
local count = tonumber(os.getenv("PAGE_COUNT") or "0")
local images = {}
function love.load()
  for i = 0, count - 1 do
    local name = string.format("page_%d.png", i)
    local file = assert(io.open(dir .. "/" .. name, "rb"))
    local bytes = file:read("*a")
    file:close()
    images[#images + 1] = love.graphics.newImage(love.filesystem.newFileData(bytes, name))
  end
end
function love.draw()
  for i, image in ipairs(images) do
    love.graphics.draw(image, ((i - 1) % 8) * 128, math.floor((i - 1) / 8) * 128, 0, 128 / image:getWidth(), 128 / image:getHeight())
  end
end
