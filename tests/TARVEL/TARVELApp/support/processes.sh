# Sourced by the scripts that start programs: a work folder of their own and the list `pids` of
# the processes they start, both gone when the script ends, however it ends.
work=$(mktemp -d)
pids=()
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
