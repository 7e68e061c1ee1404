#!/usr/bin/python3
"""A speech-dispatcher output module that speaks nothing: it appends every message it is given
to a file, one line each, as

    <CLOCK_REALTIME seconds>\t<kind>\t<text>

(kind: SPEAK, CHAR, KEY, SOUND_ICON or STOP), and reports each message as spoken at once, so
that the server never holds one back for the one before. The file is named by SPEECH_LOG in
the environment, or else by the module's configuration file, whose first line it is:

    AddModule "log" "/path/to/speech_log_module.py" "/path/to/log.conf"
"""
import html
import os
import re
import sys
import time

TAG = re.compile(r"<[^>]*>")


def reply(*lines):
    sys.stdout.write("".join(line + "\n" for line in lines))
    sys.stdout.flush()


def log_path():
    if os.environ.get("SPEECH_LOG"):
        return os.environ["SPEECH_LOG"]
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            return f.readline().strip() or None
    except (IndexError, OSError):
        return None


def log(kind, text=""):
    path = log_path()
    if not path:
        return
    text = " ".join(html.unescape(TAG.sub(" ", text)).split())
    with open(path, "a", encoding="utf-8") as f:
        f.write(f"{time.time():.6f}\t{kind}\t{text}\n")


def block():
    """The lines up to a lone "." (a leading ".." stands for a ".")."""
    lines = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line == ".":
            break
        lines.append(line[1:] if line.startswith("..") else line)
    return lines


def main():
    for line in sys.stdin:
        cmd = line.strip()
        if cmd == "INIT":
            reply("299-log module ready", "299 OK LOADED SUCCESSFULLY")
        elif cmd == "AUDIO":
            reply("207 OK RECEIVING AUDIO SETTINGS")
            block()
            reply("203 OK AUDIO INITIALIZED")
        elif cmd == "LOGLEVEL":
            reply("207 OK RECEIVING LOGLEVEL SETTINGS")
            block()
            reply("203 OK LOG LEVEL SET")
        elif cmd == "SET":
            reply("203 OK RECEIVING SETTINGS")
            block()
            reply("203 OK SETTINGS RECEIVED")
        elif cmd in ("SPEAK", "CHAR", "KEY", "SOUND_ICON"):
            reply("202 OK RECEIVING MESSAGE")
            log(cmd, " ".join(block()))
            reply("200 OK SPEAKING", "701 BEGIN", "702 END")
        elif cmd == "STOP":
            log("STOP")
        elif cmd == "PAUSE":
            pass
        elif cmd.startswith("LIST VOICES") or cmd.startswith("LIST SYNTHESIS VOICES"):
            reply("200-log\ten\tnone", "200 OK VOICE LIST SENT")
        elif cmd.startswith("DEBUG"):
            reply("200 OK DEBUGGING SET")
        elif cmd == "QUIT":
            reply("210 OK QUIT")
            return
        else:
            reply("300 ERR UNKNOWN COMMAND")


if __name__ == "__main__":
    main()
