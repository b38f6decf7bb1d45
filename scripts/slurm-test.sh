#!/usr/bin/env bash
# A real Slurm cluster of one node on this machine: munged, slurmctld and slurmd started here
# from a slurm.conf written here (no cgroups, no systemd), a 24-frame shot submitted through
# the real sbatch by `stamptrails farm slurm` in chunks of 5, its frames compared byte for byte
# with a render on this machine alone; then one chunk's task cancelled mid-render (scancel),
# the shot resubmitted, and only the missing frames rendered again, the result still the same.
# Every daemon started here is stopped by its process id, whatever happens. Run as root (the
# daemons run as root), after the build: build/stamptrails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stamptrails="$root/build/stamptrails"
[ -x "$stamptrails" ] || { echo "slurm-test: build/stamptrails is missing: run scripts/test.sh first"; exit 1; }
for tool in munged slurmctld slurmd sbatch squeue scancel sinfo; do
    command -v "$tool" >/dev/null || { echo "slurm-test: $tool is missing: scripts/install-deps.sh installs slurm-wlm and munge"; exit 1; }
done

work=$(mktemp -d /tmp/stamptrails-slurm-XXXXXX)
pids=()
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ]; then
        echo "slurm-test: FAILED; the daemons' logs:"
        tail -n 20 "$work"/*.log 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
fail() { echo "slurm-test: FAILED: $*"; exit 1; }
# Waits until "$@" succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1; shift
    for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
    return 1
}

# --- the cluster -----------------------------------------------------------------------------
cd "$work"
mkdir -p state spool
head -c 1024 /dev/urandom > munge.key
chmod 400 munge.key
munged -F -f --key-file="$work/munge.key" --socket="$work/munge.socket" \
    --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" \
    >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -S "$work/munge.socket" || fail "munged did not start"

node=$(hostname)
port=$((20000 + RANDOM % 20000))
memory=$(free -m | awk '/^Mem:/ {print int($2 * 0.9)}')
cat > slurm.conf <<CONF
ClusterName=stamptrails
SlurmctldHost=$node
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/backfill
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
KillWait=10
NodeName=$node CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -D -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
wait_for 30 sh -c 'sinfo -h -o %T 2>/dev/null | grep -qx idle' || fail "the node did not come up"
echo "slurm-test: a cluster of one node ($node, $(nproc) CPUs) is up"

# --- the shot ------------------------------------------------------------------------------------
# Frames slow enough (about a second each through the plug-in engine) for a task to be
# cancelled in the middle of its chunk.
mkdir shot
cat > shot/shot.json <<'JSON'
{
  "frames": "1-24",
  "engine": "plugin",
  "number": [[1, 3000], [24, 6000]],
  "width": [[1, 40], [24, 90, "ease"]],
  "time": [[1, 20], [24, 80]],
  "angle": [[1, 0], [24, 720]],
  "shape": "polygon",
  "sides": 6,
  "edge-thickness": 3,
  "background": "original",
  "out": "frames/trail.####.png"
}
JSON
seconds_since() { awk -v a="$1" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }
start=$(date +%s%N)
"$stamptrails" render --shot shot/shot.json --out "$work/alone/trail.####.png" --progress none
alone=$(seconds_since "$start")

ended() { [ -z "$(squeue -h -j "$1" 2>/dev/null)" ]; }
compare() {
    for f in alone/*.png; do
        cmp -s "$f" "shot/frames/$(basename "$f")" || fail "$(basename "$f") differs from the render alone"
    done
    [ "$(ls shot/frames/*.png | wc -l)" -eq 24 ] || fail "not 24 frames"
}

start=$(date +%s%N)
job=$("$stamptrails" farm slurm --shot shot/shot.json --chunk 5 2>/dev/null)
wait_for 300 ended "$job" || fail "job $job did not end"
farm=$(seconds_since "$start")
compare
"$stamptrails" farm status "$job" | head -1
echo "slurm-test: 24 frames in 5 tasks through Slurm: ${farm} s; alone: ${alone} s; byte-identical"

# --- a task cancelled mid-render, then the shot resubmitted --------------------------------------
rm -f shot/frames/trail.00{11..15}.png
job=$("$stamptrails" farm slurm --shot shot/shot.json --chunk 5 2>/dev/null)
log="shot/frames/stamptrails-farm/logs/${job}_2.log"
wait_for 120 sh -c "grep -q ' done ' '$log' 2>/dev/null" || fail "task 2 never finished a frame"
scancel "${job}_2"
wait_for 120 ended "$job" || fail "job $job did not end"
kept=0
for f in shot/frames/trail.00{11..15}.png; do [ -f "$f" ] && kept=$((kept + 1)); done
[ "$kept" -ge 1 ] && [ "$kept" -lt 5 ] || fail "the cancelled task left $kept of its 5 frames (1 to 4 expected)"
if ls -A shot/frames/ | grep -q '^\.st-'; then fail "a temporary file was left"; fi
"$stamptrails" farm status "$job" | sed -n '1p;4p'
# Every frame there now must be left as it is by the resubmission.
stat -c '%n %i %Y' shot/frames/*.png > before.txt

job=$("$stamptrails" farm slurm --shot shot/shot.json --chunk 5 2>/dev/null)
wait_for 120 ended "$job" || fail "job $job did not end"
[ "$(ls shot/frames/stamptrails-farm/logs/${job}_*.log)" = "shot/frames/stamptrails-farm/logs/${job}_2.log" ] \
    || fail "the resubmission ran other tasks than the cancelled one's"
while read -r name inode mtime; do
    [ "$(stat -c '%i %Y' "$name")" = "$inode $mtime" ] || fail "$name was rendered again"
done < before.txt
compare
"$stamptrails" farm status "$job" | head -1
echo "slurm-test: a task cancelled after $kept frames; the resubmission rendered only the $((5 - kept)) missing; byte-identical"
echo "slurm-test: passed"
