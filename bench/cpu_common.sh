# What the CPU benches share, sourced from the repository's root with the bench's own arguments,
#   [SECONDS] [WIDTHxHEIGHT] [RUNS] [SAVER OPTIONS...]   defaults: 15 s, 1920x1080, 3
# It sets seconds, size, runs and settings (the options as words, for the heading), leaves the
# saver options as the arguments, and names the peer and the helpers below.
seconds=${1:-15}
size=${2:-1920x1080}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
settings=${*:-first-use settings}
peer=/usr/libexec/xscreensaver/xmatrix

# cpu_ns PID: the CPU time of all the process's threads so far, in nanoseconds. Summed in floating
# point: an integer printf in Debian's awk stops at 2^31.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# cpu_ns_without PID NAME: the same, leaving out the threads named NAME.
cpu_ns_without() {
  local task
  for task in /proc/"$1"/task/*; do
    [ "$(cat "$task/comm" 2>/dev/null)" = "$2" ] || cat "$task/schedstat" 2>/dev/null
  done | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# median: the median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
