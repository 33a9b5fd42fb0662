# Real sound servers for the end-to-end tests (sourced, not run): each in a runtime folder of
# its own, with a null sink "out" as the default output, so that what a program plays can be
# recorded from "out.monitor". Nothing is shared with a desktop the tests may run on.
#   start_pulseaudio DIR   PulseAudio alone
#   start_pipewire DIR     PipeWire, WirePlumber and PipeWire's PulseAudio service, on a
#                          private session bus of their own (started once per DIR)
#   stop_sound_server DIR  ends the server's processes (the bus stays)
#   end_sound_server DIR   ends them and the bus
# A server is ready when `pactl info` answers through PULSE_SERVER=unix:DIR/pulse/native.

# sound_env DIR: the variables a client of the server in DIR needs, as KEY=VALUE words.
sound_env() {
    echo "XDG_RUNTIME_DIR=$1 PULSE_SERVER=unix:$1/pulse/native PULSE_CLIENTCONFIG=$1/client.conf"
}

# The servers' own environment: everything they write stays in DIR.
_server_env() {
    local dir=$1
    echo "XDG_RUNTIME_DIR=$dir HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state" \
         "PULSE_RUNTIME_PATH=$dir/pulse PULSE_STATE_PATH=$dir/state" \
         "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus"
}

_wait_ready() {
    local dir=$1
    for _ in $(seq 1 300); do
        env $(sound_env "$dir") pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the sound server in $dir did not answer" >&2
    return 1
}

_prepare() {
    local dir=$1
    mkdir -p "$dir/config/pipewire/pipewire.conf.d" "$dir/config/wireplumber/bluetooth.lua.d" "$dir/state"
    chmod 700 "$dir"
    # WirePlumber's Bluetooth side watches the seats of systemd-logind, and WirePlumber ends at
    # once on a machine without them (a container, a fresh root); there is no Bluetooth here.
    echo 'bluez_monitor.properties["with-logind"] = false' >"$dir/config/wireplumber/bluetooth.lua.d/51-no-seats.lua"
    # A client never starts a server of its own when the one it was given is away.
    echo "autospawn = no" >"$dir/client.conf"
}

start_pulseaudio() {
    local dir=$1
    _prepare "$dir"
    # The sink first, so that no client can connect before there is somewhere to play.
    cat >"$dir/default.pa" <<'PA'
load-module module-null-sink sink_name=out rate=44100 channels=2 format=float32le
set-default-sink out
load-module module-native-protocol-unix auth-anonymous=1
PA
    env $(_server_env "$dir") pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
        --log-target=file:"$dir/pulseaudio.log" >/dev/null 2>&1 &
    echo $! >"$dir/server.pids"
    _wait_ready "$dir"
}

start_pipewire() {
    local dir=$1
    _prepare "$dir"
    cat >"$dir/config/pipewire/pipewire.conf.d/out.conf" <<'PW'
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "out" node.description = "Test output"
             media.class = "Audio/Sink" audio.position = [ FL FR ]
             priority.session = 2000 priority.driver = 2000 object.linger = true } }
]
PW
    if [ ! -S "$dir/bus" ]; then
        dbus-daemon --session --address="unix:path=$dir/bus" --fork --print-pid=1 >"$dir/bus.pid"
        for _ in $(seq 1 100); do [ -S "$dir/bus" ] && break; sleep 0.1; done
    fi
    : >"$dir/server.pids"
    env $(_server_env "$dir") pipewire >>"$dir/pipewire.log" 2>&1 &
    echo $! >>"$dir/server.pids"
    for _ in $(seq 1 100); do [ -S "$dir/pipewire-0" ] && break; sleep 0.1; done
    env $(_server_env "$dir") wireplumber >>"$dir/wireplumber.log" 2>&1 &
    local session_manager=$!
    echo $session_manager >>"$dir/server.pids"
    env $(_server_env "$dir") pipewire-pulse >>"$dir/pipewire-pulse.log" 2>&1 &
    echo $! >>"$dir/server.pids"
    _wait_ready "$dir" || return 1
    # Ready once the null sink is the default, with WirePlumber still there to link streams to it.
    for _ in $(seq 1 100); do
        if ! kill -0 "$session_manager" 2>/dev/null; then
            echo "WirePlumber in $dir ended; its log ends:" >&2
            tail -3 "$dir/wireplumber.log" >&2
            return 1
        fi
        env $(sound_env "$dir") pactl get-default-sink 2>/dev/null | grep -qx out && return 0
        sleep 0.1
    done
    echo "PipeWire in $dir never made the null sink its default" >&2
    return 1
}

stop_sound_server() {
    local dir=$1 p
    [ -f "$dir/server.pids" ] || return 0
    for p in $(cat "$dir/server.pids"); do kill "$p" 2>/dev/null || true; done
    for p in $(cat "$dir/server.pids"); do
        for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null || true
    done
    rm -f "$dir/server.pids"
}

end_sound_server() {
    local dir=$1
    stop_sound_server "$dir"
    [ -f "$dir/bus.pid" ] && kill "$(cat "$dir/bus.pid")" 2>/dev/null
    rm -f "$dir/bus.pid"
}
