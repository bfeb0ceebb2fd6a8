# Sourced by the measuring scripts (after own-display.sh): one sink and one radio stream that
# every player measured plays.
#   start_null_sink          a sound server of this run's own (Debian's pulseaudio) with one null
#                            sink, which every client started from here plays into; where it is
#                            not installed, GStreamer's synchronised fake sink (sink_kind says which)
#   reference_volume         the volume the application plays at on a first start, which
#                            GStreamer alone is given too: below 1 the volume element does work
#                            on every sample, which it skips at 1
#   reference_ranks          GST_PLUGIN_FEATURE_RANK for GStreamer alone
#   start_radio_server PORT SECONDS
#                            Debian's icecast2 on 127.0.0.1:PORT with ffmpeg as its source client,
#                            sending one 128 kbit/s MP3 (a tone over pink noise) at its own pace
#                            for SECONDS; sets radio_url, radio_file (the same MP3 as a file) and
#                            returns 1 where icecast2 or ffmpeg is not installed

reference_volume=0.85

# The feature ranks GStreamer alone runs with: the sink's, and the MP3 decoder the application
# prefers (mpg123's over libav's), so that the reference does the same work on the stream.
reference_ranks() {
  echo "${GST_PLUGIN_FEATURE_RANK:+$GST_PLUGIN_FEATURE_RANK,}mpg123audiodec:MAX"
}

start_null_sink() {
  if ! command -v pulseaudio > /dev/null; then
    export GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX
    sink_kind="GStreamer's fake sink (synchronised; pulseaudio is not installed)"
    return 0
  fi
  mkdir -p "$work/pulse-home" "$work/pulse-run"
  chmod 700 "$work/pulse-run"
  HOME="$work/pulse-home" XDG_RUNTIME_DIR="$work/pulse-run" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse-run/native" \
    -L "module-null-sink sink_name=measure" > "$work/pulseaudio.log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$work/pulse-run/native"
  for _ in $(seq 100); do
    pactl info > /dev/null 2>&1 && break
    sleep 0.1
  done
  pactl info > /dev/null 2>&1 || { echo "measure: the sound server did not start" >&2; exit 2; }
  unset GST_PLUGIN_FEATURE_RANK
  sink_kind="one pulseaudio null sink"
}

start_radio_server() { # port seconds
  local port=$1 seconds=$2 dir="$work/icecast"
  command -v icecast2 > /dev/null && command -v ffmpeg > /dev/null || return 1
  mkdir -p "$dir"
  radio_file="$dir/radio.mp3"
  ffmpeg -hide_banner -loglevel error \
    -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=$seconds" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=$seconds" \
    -filter_complex "amix=inputs=2,aformat=channel_layouts=stereo" \
    -c:a libmp3lame -b:a 128k -y "$radio_file" || return 1
  # As root the server gives its rights away, to the user Debian's package made for it.
  local owner=""
  [ "$(id -u)" = 0 ] && owner="<changeowner><user>icecast2</user><group>icecast</group></changeowner>"
  cat > "$dir/icecast.xml" <<EOF
<icecast>
  <location>measure</location><admin>measure@localhost</admin>
  <limits><clients>64</clients><sources>4</sources><queue-size>524288</queue-size>
    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout><burst-size>65536</burst-size></limits>
  <authentication><source-password>measure</source-password><admin-user>admin</admin-user>
    <admin-password>measure</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>0</fileserve>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>/tmp</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>-</accesslog><errorlog>-</errorlog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>$owner</security>
</icecast>
EOF
  icecast2 -c "$dir/icecast.xml" > "$dir/server.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break
    sleep 0.1
  done
  ffmpeg -hide_banner -loglevel error -re -stream_loop -1 -i "$radio_file" -c copy \
    -content_type audio/mpeg -f mp3 "icecast://source:measure@127.0.0.1:$port/radio.mp3" \
    > "$dir/source.log" 2>&1 &
  pids+=($!)
  radio_url="http://127.0.0.1:$port/radio.mp3"
  for _ in $(seq 100); do
    [ "$(curl -s -m 2 "$radio_url" 2>/dev/null | head -c 4096 | wc -c)" -ge 4096 ] && return 0
    sleep 0.1
  done
  echo "measure: icecast2 on port $port sends nothing (see $dir)" >&2
  exit 2
}
