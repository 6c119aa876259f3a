"""What the serve figures share: their command line and a `mivo_host serve`
started on a free port and ended with SIGINT (as Ctrl-C ends it).
MIVO_HOST_EMULATOR, when set, is the command that runs MIVO_HOST
(cmake/wine-run.sh for the Windows build)."""
import contextlib
import os
import re
import shlex
import signal
import subprocess
import sys


def arguments_of(arguments, usage, option, default):
    """(host, module, count) from `MIVO_HOST MODULE [--OPTION=N]`, or None
    after printing the usage or the bad option."""
    if len(arguments) < 2:
        print(usage, file=sys.stderr)
        return None
    count = default
    for each in arguments[2:]:
        if not each.startswith(option + "="):
            print("unknown option %r" % each, file=sys.stderr)
            return None
        count = int(each.split("=", 1)[1])
    return arguments[0], arguments[1], count


class ServeDidNotStart(Exception):
    pass


@contextlib.contextmanager
def serving(host, module):
    """Starts serve on a free port; yields (the process, its port)."""
    emulator = shlex.split(os.environ.get("MIVO_HOST_EMULATOR", ""))
    server = subprocess.Popen([*emulator, host, "serve", "--port=0", module], stdout=subprocess.PIPE, text=True)
    try:
        found = re.match(r"^serving http://127\.0\.0\.1:(\d+)/$", server.stdout.readline().strip())
        if not found:
            raise ServeDidNotStart()
        yield server, int(found.group(1))
    finally:
        server.send_signal(signal.SIGINT)
        server.communicate(timeout=30)
