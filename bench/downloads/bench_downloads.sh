#!/usr/bin/env bash
# Download throughput over loopback, the download server against nginx with sendfile, curl as the
# client: one 1 GiB file, three alternating runs each, then 8 parallel downloads of it. Prints
# throughputs, their ratio and the peak memory growth of our server process during downloads.
#
#   bench/downloads/bench_downloads.sh [build-dir]      (build-dir defaults to ./build)
#
# Everything listens on 127.0.0.1 only; both servers are stopped when the script ends.
set -euo pipefail

build=${1:-build}
serve="$build/bench/downloads/vexo_serve_file"
runs=3
parallel=8
size=$((1024 * 1024 * 1024))

for tool in curl nginx awk; do
  command -v "$tool" >/dev/null || { echo "bench_downloads: $tool not found (scripts/install-deps)" >&2; exit 1; }
done
[[ -x "$serve" ]] || { echo "bench_downloads: $serve not built" >&2; exit 1; }

work=$(mktemp -d /tmp/vexo-bench-downloads.XXXXXX)
chmod 755 "$work"  # nginx's workers drop root
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/tmp"
echo "preparing a 1 GiB file of random bytes"
head -c "$size" /dev/urandom >"$work/www/file.bin"

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
nginx_port=18424
while ! port_is_free "$nginx_port"; do nginx_port=$((nginx_port + 1)); done

cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  types { }
  default_type application/octet-stream;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" &
pids+=($!)

"$serve" 0 "$work/www/file.bin" >"$work/serve.out" &
ours_pid=$!
pids+=("$ours_pid")

wait_ready() {  # url; headers only, as our server sends no ranges
  for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 --head "$1" && return 0
    sleep 0.1
  done
  echo "bench_downloads: no answer from $1" >&2
  exit 1
}
for _ in $(seq 50); do [[ -s "$work/serve.out" ]] && break; sleep 0.1; done
ours_port=$(awk '{print $2}' "$work/serve.out")
ours_url="http://127.0.0.1:$ours_port/file.bin"
nginx_url="http://127.0.0.1:$nginx_port/file.bin"
wait_ready "$nginx_url"
wait_ready "$ours_url"

kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$ours_pid/status"; }
reset_peak() { echo 5 >"/proc/$ours_pid/clear_refs"; }

# One download; prints bytes per second. Fails unless the whole file came back.
download() {  # url
  local out
  out=$(curl -s -o /dev/null --max-time 120 -w '%{http_code} %{size_download} %{speed_download}' "$1")
  read -r code bytes speed <<<"$out"
  [[ "$code" == 200 && "$bytes" == "$size" ]] || { echo "bench_downloads: $1 gave $out" >&2; exit 1; }
  echo "$speed"
}
mib_s() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1048576 }'; }

echo "warm-up (page cache, first connections)"
download "$nginx_url" >/dev/null
download "$ours_url" >/dev/null

echo
echo "single download of 1 GiB, alternating (MiB/s; memory: our peak RSS growth during the run)"
nginx_sum=0
ours_sum=0
peak_growth=0
for run in $(seq "$runs"); do
  # Alternate who goes first, so neither always meets a cooler or warmer machine.
  order=(nginx ours)
  (( run % 2 == 0 )) && order=(ours nginx)
  for who in "${order[@]}"; do
    if [[ "$who" == nginx ]]; then
      speed=$(download "$nginx_url")
      nginx_sum=$(awk -v a="$nginx_sum" -v b="$speed" 'BEGIN { print a + b }')
      echo "  run $run nginx: $(mib_s "$speed") MiB/s"
    else
      reset_peak
      base=$(kib VmRSS)
      speed=$(download "$ours_url")
      growth=$(( $(kib VmHWM) - base ))
      (( growth > peak_growth )) && peak_growth=$growth
      ours_sum=$(awk -v a="$ours_sum" -v b="$speed" 'BEGIN { print a + b }')
      echo "  run $run ours:  $(mib_s "$speed") MiB/s, memory +${growth} KiB (RSS before ${base} KiB)"
    fi
  done
done
nginx_mean=$(awk -v s="$nginx_sum" -v n="$runs" 'BEGIN { print s / n }')
ours_mean=$(awk -v s="$ours_sum" -v n="$runs" 'BEGIN { print s / n }')
echo "  mean nginx $(mib_s "$nginx_mean") MiB/s, ours $(mib_s "$ours_mean") MiB/s," \
     "ratio ours/nginx $(awk -v a="$ours_mean" -v b="$nginx_mean" 'BEGIN { printf "%.2f", a / b }')," \
     "our peak memory growth ${peak_growth} KiB"

# All downloads at once; prints aggregate bytes per second.
download_parallel() {  # url
  local start end i curls=()
  start=$(date +%s.%N)
  for i in $(seq "$parallel"); do
    curl -s -o /dev/null --max-time 300 -w '%{http_code} %{size_download}' "$1" >"$work/par.$i" &
    curls+=($!)
  done
  for pid in "${curls[@]}"; do wait "$pid" || true; done
  end=$(date +%s.%N)
  for i in $(seq "$parallel"); do
    [[ "$(cat "$work/par.$i")" == "200 $size" ]] ||
      { echo "bench_downloads: parallel $1 gave $(cat "$work/par.$i")" >&2; exit 1; }
  done
  awk -v n="$parallel" -v s="$size" -v a="$start" -v b="$end" 'BEGIN { print n * s / (b - a) }'
}

echo
echo "$parallel parallel downloads of the same file (aggregate MiB/s)"
nginx_par=$(download_parallel "$nginx_url")
echo "  nginx: $(mib_s "$nginx_par") MiB/s"
reset_peak
base=$(kib VmRSS)
ours_par=$(download_parallel "$ours_url")
growth=$(( $(kib VmHWM) - base ))
echo "  ours:  $(mib_s "$ours_par") MiB/s, memory +${growth} KiB (RSS before ${base} KiB)"
echo "  ratio ours/nginx $(awk -v a="$ours_par" -v b="$nginx_par" 'BEGIN { printf "%.2f", a / b }')"
