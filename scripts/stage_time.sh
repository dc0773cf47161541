# Sourced by the build and test scripts: `stage NAME STARTED` prints the wall
# time of a stage that began at STARTED (seconds since the epoch) and adds it
# to the file QUENTAR_STAGE_TIMES names, where .ci/run reads its budget.
stage() {
  local name="$1" started="$2"
  local seconds=$(($(date +%s) - started))
  echo "Stage time: $name $seconds s"
  if [ -n "${QUENTAR_STAGE_TIMES:-}" ]; then echo "$name $seconds" >>"$QUENTAR_STAGE_TIMES"; fi
}
