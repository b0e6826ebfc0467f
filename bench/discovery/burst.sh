#!/usr/bin/env bash
# A burst of presence records from many peers at once, as when a whole office answers one
# broadcast search. Runs on a private virtual network (network namespaces; needs root):
# COUNT records from COUNT distinct source addresses are sent to one agent as fast as possible.
# Reports how many reached the agent's owner and the agent's CPU time, next to a bare socket
# reader (the reference: what the kernel hands to a process that does nothing but count).
#   bench/discovery/burst.sh [BUILD_DIR] [COUNT] [ROUNDS]
set -euo pipefail
build=${1:-build}
count=${2:-500}
rounds=${3:-3}
probe=$build/tests/net/discovery_probe
tool=$build/tests/net/udp_tool
[[ $(id -u) -eq 0 ]] || { echo "burst.sh: needs root for network namespaces" >&2; exit 2; }
[[ -x $probe && -x $tool ]] || { echo "burst.sh: build first (make test)" >&2; exit 2; }

tag=vxb$$
hub=${tag}hub agent=${tag}a sender=${tag}s
cleanup() { for n in $agent $sender $hub; do ip netns del "$n" 2>/dev/null || true; done; }
trap cleanup EXIT

ip netns add $hub
ip -n $hub link add br0 type bridge mcast_snooping 0
ip -n $hub link set br0 up
i=0
for n in $agent $sender; do
  ip netns add "$n"
  ip -n $hub link add p$i type veth peer name eth0 netns "$n"
  ip -n $hub link set p$i master br0 up
  ip -n "$n" link set lo up
  ip -n "$n" link set eth0 up
  i=$((i + 1))
done
ip -n $agent addr add 10.78.0.1/16 dev eth0
ip -n $agent route add default dev eth0
ip -n $sender addr add 10.78.0.2/16 dev eth0
ip -n $sender route add default dev eth0
for ((k = 0; k < count; k++)); do
  n=$((257 + k))  # 10.78.1.1 onwards, consecutive like the sender takes them
  echo "addr add 10.78.$((n / 256)).$((n % 256))/16 dev eth0"
done | ip -n $sender -batch -
sleep 1  # addresses leave the tentative state

record='{"deviceName":"peer","type":"05","version":"1.0"}'
burst() {
  ip netns exec $sender "$tool" --to 10.78.0.1 --payload "$record" --sources 10.78.1.1 "$count"
}

echo "rmem_max in the namespace: $(ip netns exec $agent cat /proc/sys/net/core/rmem_max)"
printf '%-6s %-22s %-22s %s\n' round "reference received" "agent callbacks" "agent cpu ms"
for ((r = 1; r <= rounds; r++)); do
  out=$(mktemp)
  ip netns exec $agent "$tool" --count-ms 1500 > "$out" &
  reader=$!
  sleep 0.3
  burst > /dev/null
  wait $reader
  ref=$(awk '/^received/ {print $2}' "$out")

  fifo=$(mktemp -u)
  mkfifo "$fifo"
  ip netns exec $agent "$probe" --quiet --name agent < "$fifo" 2> "$out" &
  pid=$!
  exec 3> "$fifo"
  sleep 0.5
  echo cpu >&3
  sleep 0.2
  burst > /dev/null
  sleep 2
  echo cpu >&3
  sleep 0.2
  echo quit >&3
  exec 3>&-
  wait $pid || true
  rm -f "$fifo"
  before=$(awk '/^cpu_ms/ {print $2; exit}' "$out")
  read -r after callbacks < <(awk '/^cpu_ms/ {a = $2; c = $4} END {print a, c}' "$out")
  printf '%-6s %-22s %-22s %s\n' "$r" "$ref/$count" "$callbacks/$count" "$((after - before))"
  rm -f "$out"
done
