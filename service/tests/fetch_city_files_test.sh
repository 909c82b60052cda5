#!/usr/bin/env bash
# scripts/fetch-city-files against the sample daily city files, served by an nginx of its own
# on a free loopback port; "today" is the samples' 15 December 2026. One case a call:
#
#   fetch_city_files_test.sh SCRIPT SAMPLES_DIR setup|fresh|unchanged|missing|header|large|stopped
set -euo pipefail

script=$1
samples=$2
case=$3

work=$(mktemp -d)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case): $*" >&2
  exit 1
}

data="$work/data"
archive="$work/www/archive"
mkdir -p "$data" "$archive"
cp "$samples"/china_cities_*.csv "$archive/"
touch -d '2026-12-15 16:05:00 UTC' "$archive"/*

# Tries random ports until nginx holds one and serves this test's own marker from it.
start_nginx() {
  local token=$RANDOM$RANDOM
  echo "$token" >"$work/www/ready"
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 40000))
    cat >"$work/nginx.conf" <<EOF
pid $work/nginx.pid;
events { worker_connections 64; }
http {
  log_format feed '\$uri \$status';
  access_log $work/access.log feed;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /slow/ {
      alias $archive/;
      limit_rate 1k;
    }
    # Compressed on the fly: chunked, without a Content-Length.
    location /gzip/ {
      alias $archive/;
      gzip on;
      gzip_types *;
      gzip_min_length 0;
      gzip_comp_level 1;
    }
  }
}
EOF
    /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" \
      -g 'daemon off; master_process off;' &
    nginx_pid=$!
    for _ in $(seq 50); do
      kill -0 "$nginx_pid" 2>/dev/null || break
      if [ "$(curl -s --max-time 2 "http://127.0.0.1:$port/ready" || true)" = "$token" ]; then
        : >"$work/access.log"
        return
      fi
      sleep 0.1
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  done
  cat "$work/error.log" >&2
  fail "nginx did not start"
}

# Runs the script for the given today; its exit status lands in $status, its output in $out.
feed() {
  status=0
  out=$(HAZEBOARD_FEED_URL=${url-} HAZEBOARD_FEED_DIR=$data timeout 30 "$script" "$@" 2>&1) ||
    status=$?
  printf '%s\n' "$out" >&2
}

# Name, inode, mode, modification time and content of each file in the data directory.
state() {
  (cd "$data" && find . -mindepth 1 -printf '%p %i %m %T@ ' -exec sha256sum {} \; | sort)
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_same_file() {
  cmp -s "$1" "$2" || fail "$2 differs from $1"
}

# The nginx statuses of the requests since the last call, in order.
statuses() {
  cut -d' ' -f2 "$work/access.log" | tr '\n' ' '
  : >"$work/access.log"
}

if [ "$case" = setup ]; then
  # No archive named, or one the job must not use: nothing is fetched, nothing written.
  for url in '' 'file:///etc/' 'ftp://127.0.0.1/' 'http://127.0.0.1/a b/' \
             'http://127.0.0.1/?day=' 'http:///archive/' 'https://user:secret@127.0.0.1/'; do
    feed --today 20261215
    expect_status 2
    [ -z "$(ls -A "$data")" ] || fail "$url: the data directory is not empty"
  done
  url=http://127.0.0.1:9/archive
  for today in 20261332 2026121 '20261215 -3 days' ''; do
    feed --today "$today"
    expect_status 2
  done
  echo "ok ($case)"
  exit 0
fi

[ -x /usr/sbin/nginx ] || { echo "nginx is not installed (Debian: nginx-light); skipped"; exit 77; }
start_nginx
# With a trailing slash, as a deployer may well write it.
url="http://127.0.0.1:$port/archive/"

case "$case" in
  fresh)
    feed --today 20261215
    expect_status 0
    for day in 20261214 20261215; do
      file="$data/china_cities_$day.csv"
      expect_same_file "$archive/china_cities_$day.csv" "$file"
      # The service runs as another user; the mtime is what the next run's time condition sends.
      [ "$(stat -c %a "$file")" = 644 ] || fail "$file is not world-readable"
      [ "$(stat -c %Y "$file")" = "$(stat -c %Y "$archive/china_cities_$day.csv")" ] ||
        fail "$file does not carry the archive's modification time"
    done
    [ "$(ls -A "$data" | wc -l)" -eq 2 ] || fail "more than the two files: $(ls -A "$data")"
    ;;

  unchanged)
    feed --today 20261215
    expect_status 0
    statuses >/dev/null
    before=$(state)
    feed --today 20261215
    expect_status 0
    [ "$(statuses)" = "304 304 " ] || fail "unchanged files were fetched again"
    [ "$(state)" = "$before" ] || fail "the data directory changed"

    # A newer copy in the archive is fetched; the unchanged one still is not.
    echo "20261215,23,AQI,100,90,80,70,60" >>"$archive/china_cities_20261215.csv"
    touch -d '2026-12-15 17:05:00 UTC' "$archive/china_cities_20261215.csv"
    feed --today 20261215
    expect_status 0
    [ "$(statuses)" = "304 200 " ] || fail "the changed file was not fetched once"
    expect_same_file "$archive/china_cities_20261215.csv" "$data/china_cities_20261215.csv"
    ;;

  missing)
    # Both days missing: nothing changes, not even the earlier day already in place.
    cp -p "$archive/china_cities_20261214.csv" "$data/"
    before=$(state)
    feed --today 20261218
    expect_status 1
    [ "$(state)" = "$before" ] || fail "the data directory changed"
    grep -q 'china_cities_20261218.csv: not fetched .*HTTP 404' <<<"$out" || fail "no 404 named"

    # Today missing: yesterday still comes, and the run still fails.
    feed --today 20261216
    expect_status 1
    expect_same_file "$archive/china_cities_20261215.csv" "$data/china_cities_20261215.csv"
    listing=$(cd "$data" && ls -A | tr '\n' ' ')
    [ "$listing" = "china_cities_20261214.csv china_cities_20261215.csv " ] ||
      fail "other files in the data directory: $listing"
    ;;

  header)
    feed --today 20261215
    expect_status 0
    good=$(state)
    target="$archive/china_cities_20261215.csv"
    minute=10
    # An error page with status 200, the other format, an empty city, nothing at all.
    while IFS= read -r wrong; do
      printf '%b' "$wrong" >"$target"
      touch -d "2026-12-15 17:$((minute++)):00 UTC" "$target"
      feed --today 20261215
      expect_status 1
      grep -q 'china_cities_20261215.csv: refused' <<<"$out" || fail "not refused: $wrong"
      [ "$(state)" = "$good" ] || fail "the data directory changed for: $wrong"
    done <<'EOF'
<html><body>Service unavailable</body></html>\n
city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n北京,2026-12-15 14:00:00,59,,,,,,\n
date,hour,type,北京,,上海\n20261215,0,AQI,80,70,60\n
# only a comment\n\n
\n

EOF

    # The network's own files may start with a byte-order mark and end lines with CRLF.
    sed -e '1s/^/\xef\xbb\xbf/' -e 's/$/\r/' "$samples/china_cities_20261215.csv" >"$target"
    touch -d '2026-12-15 18:00:00 UTC' "$target"
    feed --today 20261215
    expect_status 0
    expect_same_file "$target" "$data/china_cities_20261215.csv"
    ;;

  large)
    url="http://127.0.0.1:$port/gzip/"
    feed --today 20261215
    expect_status 0
    expect_same_file "$archive/china_cities_20261215.csv" "$data/china_cities_20261215.csv"
    good=$(state)
    # A good header, then more than the 50 MiB the job takes, in a reply that does not say
    # its size.
    target="$archive/china_cities_20261215.csv"
    { head -n 2 "$samples/china_cities_20261215.csv"; head -c 60M /dev/zero | tr '\0' '\n'; } \
      >"$target"
    touch -d '2026-12-15 17:10:00 UTC' "$target"
    feed --today 20261215
    expect_status 1
    grep -q 'china_cities_20261215.csv: refused, it is 50 MiB or larger' <<<"$out" ||
      fail "not refused for its size"
    [ "$(state)" = "$good" ] || fail "the data directory changed"
    ;;

  stopped)
    # Stopped mid-transfer as systemd stops a unit, with TERM to each of its processes.
    HAZEBOARD_FEED_URL="http://127.0.0.1:$port/slow/" HAZEBOARD_FEED_DIR=$data \
      setsid "$script" --today 20261215 &
    job=$!
    for _ in $(seq 100); do
      [ -n "$(find "$data" -name '.fetch-city-files.*' -size +0)" ] && break
      sleep 0.05
    done
    [ -n "$(find "$data" -name '.fetch-city-files.*' -size +0)" ] || fail "no transfer under way"
    kill -TERM -- "-$job"
    status=0
    wait "$job" || status=$?
    expect_status 143
    [ -z "$(ls -A "$data")" ] || fail "left in the data directory: $(ls -A "$data")"
    ;;

  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case)"
