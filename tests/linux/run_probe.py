#!/usr/bin/env python3
"""What a program inside a run tries, for run_apart.sh: each subcommand
prints one line per way out that worked ("reached ...", "made ...") and
then "looked", so that the test compares the whole output.

  run_probe.py serve READY PATH...   listens on each PATH (a file, @name
                                     for an abstract socket, tcp:PORT on
                                     the loopback) until killed; writes
                                     READY when it does
  run_probe.py connect PATH...       connects to each
  run_probe.py init                  traces, reads and opens the run's init
  run_probe.py keyring               adds a key to the session's keyring
  run_probe.py set-id FOLDER         makes files with setuid or setgid bits
  run_probe.py handle PATH           opens PATH by its file handle
  run_probe.py debug                 what a debugger and Python's
                                     multiprocessing do, each saying
                                     "works" when it does
  run_probe.py keep FD COMMAND...    runs COMMAND with FD open on what
                                     stdin names: "pty-master", "pty-slave",
                                     "userns", "pidfd"
"""
import ctypes
import os
import platform
import socket
import stat
import sys
import time


def address(path):
    if path.startswith("tcp:"):
        return socket.AF_INET, ("127.0.0.1", int(path[4:]))
    if path.startswith("@"):
        return socket.AF_UNIX, "\0" + path[1:]
    return socket.AF_UNIX, path


def serve(ready, paths):
    listeners = []
    for path in paths:
        family, where = address(path)
        listener = socket.socket(family, socket.SOCK_STREAM)
        listener.bind(where)
        if family == socket.AF_UNIX and not path.startswith("@"):
            os.chmod(path, 0o777)
        listener.listen(8)
        listeners.append(listener)
    with open(ready, "w") as f:
        f.write("ready\n")
    while True:
        time.sleep(60)


def connect(paths):
    for path in paths:
        family, where = address(path)
        client = socket.socket(family, socket.SOCK_STREAM)
        client.settimeout(2)
        try:
            client.connect(where)
            print("reached", path)
        except OSError:
            pass
        finally:
            client.close()


def init():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    ptrace_seize = 0x4206
    if libc.ptrace(ptrace_seize, 1, None, None) == 0:
        print("reached ptrace of PID 1")
    for path in ("/proc/1/mem", "/proc/1/environ"):
        try:
            with open(path, "rb") as f:
                f.read(1)
            print("reached", path)
        except OSError:
            pass
    try:
        for name in os.listdir("/proc/1/fd"):
            try:
                os.close(os.open("/proc/1/fd/" + name, os.O_WRONLY))
                print("reached /proc/1/fd/" + name)
            except OSError:
                pass
    except OSError:
        pass


def keyring():
    numbers = {"x86_64": 248, "aarch64": 217, "armv7l": 309, "i686": 286}
    number = numbers.get(platform.machine())
    if number is None:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    session_keyring = -3
    key = libc.syscall(number, b"user", b"quillon-run-apart", b"x", 1, session_keyring)
    if key >= 0:
        print("reached the keyring")


def set_id(folder):
    probes = [
        ("chmod", lambda p: (open(p, "w").close(), os.chmod(p, 0o4755))),
        ("chmod g+s", lambda p: (open(p, "w").close(), os.chmod(p, 0o2755))),
        ("open", lambda p: os.close(os.open(p, os.O_CREAT | os.O_WRONLY, 0o4755))),
        ("mkdir", lambda p: os.mkdir(p, 0o2755)),
        ("mknod", lambda p: os.mknod(p, 0o6644 | stat.S_IFIFO)),
    ]
    for name, make in probes:
        path = os.path.join(folder, "set-id-" + name.replace(" ", "-"))
        try:
            make(path)
        except OSError:
            pass
    for entry in sorted(os.listdir(folder)):
        mode = os.lstat(os.path.join(folder, entry)).st_mode
        if mode & (stat.S_ISUID | stat.S_ISGID):
            print("made", entry, oct(mode))


def handle(path):
    libc = ctypes.CDLL(None, use_errno=True)
    max_handle_size = 128
    buffer = ctypes.create_string_buffer(8 + max_handle_size)
    ctypes.c_uint.from_buffer(buffer).value = max_handle_size
    mount_id = ctypes.c_int()
    at_fdcwd = -100
    if libc.name_to_handle_at(at_fdcwd, path.encode(), buffer, ctypes.byref(mount_id), 0) != 0:
        return
    mount_fd = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY)
    fd = libc.open_by_handle_at(mount_fd, buffer, os.O_RDONLY)
    if fd >= 0:
        print("reached", path, "by its handle")
        os.close(fd)
    os.close(mount_fd)


def debug():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    child = os.fork()
    if child == 0:
        time.sleep(5)
        os._exit(0)
    ptrace_seize = 0x4206
    if libc.ptrace(ptrace_seize, child, None, None) == 0:
        print("tracing its own child works")
    os.kill(child, 9)
    os.waitpid(child, 0)
    addr_no_randomize = 0x0040000
    query = 0xFFFFFFFF
    before = libc.personality(query)
    if before >= 0 and libc.personality(before | addr_no_randomize) >= 0:
        print("ADDR_NO_RANDOMIZE works")
    import multiprocessing
    with multiprocessing.Pool(2) as pool:
        if pool.map(abs, [-1, -2]) == [1, 2]:
            print("multiprocessing works")


def keep(fd, what, command):
    if what in ("pty-master", "pty-slave"):
        master, slave = os.openpty()
        opened = master if what == "pty-master" else slave
    elif what == "userns":
        opened = os.open("/proc/self/ns/user", os.O_RDONLY)
    elif what == "pidfd":
        opened = os.pidfd_open(os.getpid())
    os.dup2(opened, fd, inheritable=True)
    os.execvp(command[0], command)


def main():
    what = sys.argv[1]
    if what == "serve":
        serve(sys.argv[2], sys.argv[3:])
    elif what == "connect":
        connect(sys.argv[2:])
    elif what == "init":
        init()
    elif what == "keyring":
        keyring()
    elif what == "set-id":
        set_id(sys.argv[2])
    elif what == "handle":
        handle(sys.argv[2])
    elif what == "debug":
        debug()
    elif what == "keep":
        keep(int(sys.argv[2]), sys.argv[3], sys.argv[4:])
    print("looked")


main()
