-- Text throughput anchor: STRINGS strings printed each frame with the font file FONT at 12 pixels
-- (the face the runner's own font is made from; without FONT, LÖVE's default font), string i
-- ("Line i score 37i"; for LENGTH=L above 0 that line and a space repeated and cut to L characters)
-- at ((i % 8) * 80, floor(i / 8) % 40 * 12); prints frames drawn in a fixed wall time.
local N = tonumber(os.getenv("STRINGS") or "2000")
local LENGTH = tonumber(os.getenv("LENGTH") or "0")
local SECONDS = tonumber(os.getenv("SECONDS_RUN") or "5")
local texts, frames, t0 = {}, 0, 0
function love.load()
  local face = os.getenv("FONT")
  if face and face ~= "" then
    -- A file outside the game's folder is read by hand: LÖVE opens only its own.
    local file = assert(io.open(face, "rb"))
    local bytes = file:read("*a")
    file:close()
    love.graphics.setFont(love.graphics.newFont(love.filesystem.newFileData(bytes, face), 12))
  end
  for i = 0, N - 1 do
    texts[i] = "Line " .. i .. " score " .. (i * 37)
    if LENGTH > 0 then texts[i] = string.sub(string.rep(texts[i] .. " ", LENGTH), 1, LENGTH) end
  end
  frames = 0; t0 = love.timer.getTime()
end
function love.draw()
  for i = 0, N - 1 do love.graphics.print(texts[i], (i % 8) * 80, math.floor(i / 8) % 40 * 12) end
  frames = frames + 1
  if love.timer.getTime() - t0 >= SECONDS then
    print(string.format("strings=%d frames=%d seconds=%.2f fps=%.1f", N, frames, love.timer.getTime() - t0, frames / (love.timer.getTime() - t0)))
    love.event.quit()
  end
end
