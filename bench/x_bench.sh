# Shared by the scripts that measure the station on an X server (sourced):
# a report line, an Xvfb of their own, and a process's CPU share.

report() {
  printf '%-44s %s   (goal: %s)\n' "$1" "$2" "$3"
}

# Starts Xvfb with one screen of size $2 (WIDTHxHEIGHT), its display number
# written through folder $1; sets xvfb_pid and DISPLAY.
start_xvfb() {
  exec 9> "$1/display"
  Xvfb -displayfd 9 -screen 0 "$2x24" -nolisten tcp -noreset 2>/dev/null &
  xvfb_pid=$!
  exec 9>&-
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '[:space:]' < "$1/display")"
}

ticks=$(getconf CLK_TCK)
cpu_ticks() {  # utime + stime of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
# CPU time of every thread of a process, in nanoseconds (the scheduler's
# own count, finer than clock ticks).
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'
}
# CPU time over wall time of two processes over SECONDS, in % of one core
# each, from the scheduler's counts: cpu_shares PID OTHER_PID SECONDS
cpu_shares() {
  local a0 b0 a1 b1 start end
  a0=$(cpu_ns "$1"); b0=$(cpu_ns "$2"); start=$(date +%s%N)
  sleep "$3"
  a1=$(cpu_ns "$1"); b1=$(cpu_ns "$2"); end=$(date +%s%N)
  awk -v a="$((a1 - a0))" -v b="$((b1 - b0))" -v t="$((end - start))" \
    'BEGIN { printf "%.2f %.2f", 100 * a / t, 100 * b / t }'
}
# CPU time over wall time of a process over $seconds, in % of one core.
cpu_share() {
  local pid=$1 before after start end
  before=$(cpu_ticks "$pid"); start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid"); end=$(date +%s.%N)
  awk -v t="$((after - before))" -v hz="$ticks" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.2f", 100 * t / hz / (e - s) }'
}
