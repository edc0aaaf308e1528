# The figures every benchmark script prints; sourced, not run:
#   . "$(dirname "$0")/lib.sh"

# median "1.2 0.9 1.0": the median of numbers separated by blanks.
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# ratio A B: A / B to two decimals (ours over the peer's).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# timed NAME COMMAND...: runs COMMAND, its output thrown away, and adds its
# wall and processor (user + system) seconds to wall[NAME] and cpu[NAME],
# associative arrays of the caller.
timed() {
  local name=$1 real user sys TIMEFORMAT='%R %U %S'
  shift
  read -r real user sys < <({ time "$@" >/dev/null 2>&1; } 2>&1)
  wall[$name]+="$real "
  cpu[$name]+="$(awk "BEGIN {print $user + $sys}") "
}
