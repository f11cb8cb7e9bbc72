-- The Lua side of bench_interpreter_vs_lua: each program computes what the
-- bytecode container of the same name computes, and prints the same lines.
-- Arguments: the program's name and its count. Runs alike under lua5.4 and
-- luajit -joff.
local name = arg[1]
local count = tonumber(arg[2])

local function out(x)
  print(string.format("%.0f", x))
end

local programs = {}

-- Locals compared as reals against a real bound, i mod 7 summed.
function programs.locals()
  local sum, i = 0, 1
  while i <= count do
    sum = sum + i % 7
    i = i + 1.0
  end
  out(sum)
end

-- for (i = 0; i < n; i += 1) sum += i mod 7 as Lua's numeric for.
function programs.count()
  local sum = 0
  for i = 0, count - 1 do
    sum = sum + i % 7
  end
  out(sum)
end
programs.count_c = programs.count

-- The same loop on globals.
function programs.globals()
  gsum, gi = 0, 1
  while gi <= count do
    gsum = gsum + gi % 7
    gi = gi + 1.0
  end
  out(gsum)
end

-- The same loop on the fields of one object (an instance's variables).
function programs.self()
  local self = { sum = 0, i = 1 }
  while self.i <= count do
    self.sum = self.sum + self.i % 7
    self.i = self.i + 1.0
  end
  out(self.sum)
end

-- with (oItem) v += r mod 3, over 100 instances, count rounds.
function programs.with()
  local items = {}
  for k = 1, 100 do items[k] = { v = 0 } end
  local r = 1
  while r <= count do
    for k = 1, #items do
      local item = items[k]
      item.v = item.v + r % 3
    end
    r = r + 1
  end
  local total = 0
  for k = 1, #items do total = total + items[k].v end
  out(total)
end

-- A two-argument script called count times.
local function add2(a, b) return a + b end
function programs.calls()
  local sum, i = 0, 1
  while i <= count do
    sum = add2(sum, i % 7)
    i = i + 1
  end
  out(sum)
end

-- a[i mod 100] += i mod 13 over a 100-element array, then its sum.
function programs.arrays()
  local a = {}
  for j = 0, 99 do a[j] = j end
  local i = 1
  while i <= count do
    a[i % 100] = a[i % 100] + i % 13
    i = i + 1
  end
  local total = 0
  for j = 0, 99 do total = total + a[j] end
  out(total)
end

-- Ten "ab" appended to an empty string, count times; the lengths summed.
function programs.strings()
  local total, i = 0, 1
  while i <= count do
    local s = ""
    local j = 0
    while j < 10 do
      s = s .. "ab"
      j = j + 1
    end
    total = total + #s
    i = i + 1
  end
  out(total)
end

-- The naive recursive Fibonacci of count.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function programs.fib()
  out(fib(count))
end

-- The compiler's forms: the sum loops count with integers; every other
-- shape computes as its own form does.
function programs.locals_c()
  local sum, i = 0, 1
  while i <= count do
    sum = sum + i % 7
    i = i + 1
  end
  out(sum)
end
function programs.globals_c()
  gsum, gi = 0, 1
  while gi <= count do
    gsum = gsum + gi % 7
    gi = gi + 1
  end
  out(gsum)
end
function programs.self_c()
  local self = { sum = 0, i = 1 }
  while self.i <= count do
    self.sum = self.sum + self.i % 7
    self.i = self.i + 1
  end
  out(self.sum)
end
programs.with_c = programs.with
programs.calls_c = programs.calls
programs.arrays_c = programs.arrays
programs.strings_c = programs.strings
programs.fib_c = programs.fib

programs[name]()
