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
# CPU time over wall time of a process over $seconds, in % of one core.
cpu_share() {
  local pid=$1 before after start end
  before=$(cpu_ticks "$pid"); start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid"); end=$(date +%s.%N)
  awk -v t="$((after - before))" -v hz="$ticks" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.2f", 100 * t / hz / (e - s) }'
}
