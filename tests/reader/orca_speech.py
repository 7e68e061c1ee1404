#!/usr/bin/python3
"""Plays keys into sumgrid in a VTE terminal under Xvfb with the Orca screen reader running,
and prints what Orca spoke after each key.

Usage: orca_speech.py [--gap SECONDS] PROGRAM [ARG...] -- KEY...

KEY is an X key name as xdotool takes it (Down, Return, Right, F1, 3, Escape...). Needs the
Debian packages orca, xvfb, xdotool, gir1.2-vte-2.91, python3-gi, speech-dispatcher-espeak-ng
and dbus-x11; run it with Debian's own python3 (/usr/bin/python3), which has the GObject
bindings. Speech goes to a null ALSA device, so nothing is heard: Orca's debug log says what it
would have spoken. Everything lives in a temporary HOME that is removed at the end.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TERMINAL = r'''
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gtk, Vte, GLib
win = Gtk.Window(title="sumgrid-reader")
term = Vte.Terminal()
term.set_size(80, 25)
win.add(term)
win.connect("destroy", Gtk.main_quit)
term.connect("child-exited", lambda *a: Gtk.main_quit())
term.spawn_async(Vte.PtyFlags.DEFAULT, None, sys.argv[1:],
                 ["TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + GLib.get_home_dir()],
                 GLib.SpawnFlags.SEARCH_PATH, None, None, -1, None, None)
win.show_all()
Gtk.main()
'''

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*\[?\{'established", re.S)
KEY = re.compile(r"vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT: '([^']*)'")


def free_display():
    for n in range(70, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise SystemExit("no free X display")


def spoken_per_key(log):
    """[(key or None, [spoken text])] in the order of the log."""
    out = [(None, [])]
    for line in re.split(r"\n(?=\d\d:\d\d:\d\d\.\d+ - |vvvvv |\^\^\^\^\^ )", log):
        k = KEY.match(line)
        if k:
            out.append((k.group(1), []))
            continue
        m = SPOKEN.search(line)
        if m:
            text = " ".join(m.group(1).split())
            if text:
                out[-1][1].append(text)
    return out


def main(argv):
    gap = 1.0
    if argv[:1] == ["--gap"]:
        gap, argv = float(argv[1]), argv[2:]
    if "--" not in argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    cut = argv.index("--")
    program, keys = argv[:cut], argv[cut + 1:]
    home = tempfile.mkdtemp(prefix="sumgrid-orca.")
    procs = []
    try:
        os.makedirs(f"{home}/.config/speech-dispatcher")
        with open(f"{home}/.config/speech-dispatcher/speechd.conf", "w") as f:
            f.write('AudioOutputMethod "alsa"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\n')
        with open(f"{home}/.asoundrc", "w") as f:
            f.write("pcm.!default { type null }\n")
        with open(f"{home}/term.py", "w") as f:
            f.write(TERMINAL)
        display = free_display()
        env = dict(os.environ, HOME=home, DISPLAY=display, XDG_CONFIG_HOME=f"{home}/.config",
                   XDG_DATA_HOME=f"{home}/.local/share", XDG_RUNTIME_DIR=home, NO_AT_BRIDGE="0")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        log = f"{home}/orca.log"
        script = f"""
            Xvfb {display} -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xv=$!
            for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
            gsettings set org.gnome.desktop.interface toolkit-accessibility true 2>/dev/null
            /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
            sleep 1
            /usr/bin/python3 {home}/term.py {' '.join(subprocess.list2cmdline([a]) for a in program)} & tp=$!
            sleep 2
            orca --replace --debug-file={log} >/dev/null 2>&1 & op=$!
            for i in $(seq 100); do grep -q "Screen reader on" {log} 2>/dev/null && break; sleep 0.2; done
            sleep 2
            xdotool search --name sumgrid-reader windowactivate --sync >/dev/null 2>&1
            sleep 1
            for k in {' '.join(keys)}; do xdotool key "$k"; sleep {gap}; done
            sleep 2
            kill $op $tp 2>/dev/null; sleep 0.5; kill $xv 2>/dev/null
            pkill -f "speech-dispatcher.*{home}" 2>/dev/null
        """
        subprocess.run(["dbus-run-session", "--", "bash", "-c", script], env=env, timeout=120 + 5 * len(keys),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(log, errors="replace") as f:
            for key, said in spoken_per_key(f.read()):
                print(f"{key or '(start)'}: {' | '.join(said) if said else '(nothing)'}")
    finally:
        if not os.environ.get("KEEP_ORCA_HOME"):
            shutil.rmtree(home, ignore_errors=True)
        else:
            print("left in", home)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
