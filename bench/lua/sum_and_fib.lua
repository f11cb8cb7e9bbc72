-- The Lua side of bench_interpreter_vs_lua: the same program as the bytecode
-- container the benchmark builds (a summing loop over locals, then the naive
-- recursive Fibonacci). Arguments: the loop's count and Fibonacci's n.
local count = tonumber(arg[1]) or 30000000
local n = tonumber(arg[2]) or 32

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local sum = 0
local i = 1
while i <= count do
  sum = sum + i % 7
  i = i + 1
end
print(sum)
print(fib(n))
