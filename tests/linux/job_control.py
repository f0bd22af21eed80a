# An interactive shell inside quillon-sim keeps its job control: a job
# stopped with Ctrl-Z, brought back with fg and interrupted with Ctrl-C,
# and the shell goes on. Prints "job control kept", or what it missed.
#
#   job_control.py RUNNER
import os, pty, select, sys, time
sim = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sim, [sim, "bash", "--norc", "--noprofile", "-i"])
seen = b""
def expect(text, timeout=10):
    global seen
    end = time.time() + timeout
    while text.encode() not in seen:
        left = end - time.time()
        if left <= 0:
            print("missed %r in %r" % (text, seen.decode(errors="replace")))
            sys.exit(1)
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                break
    seen = seen[seen.index(text.encode()) + len(text):]
def send(text):
    os.write(fd, text.encode())
send("PS1='ready> '\n")
expect("ready> ")
expect("ready> ")
send("sleep 30\n")
time.sleep(0.5)
send("\x1a")
expect("Stopped")
expect("ready> ")
send("fg\n")
expect("sleep 30")
time.sleep(0.5)
send("\x03")
expect("ready> ")
send("echo alive $((40 + 2))\n")
expect("alive 42")
send("exit\n")
_, status = os.waitpid(pid, 0)
print("job control", "kept" if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else "status %d" % status)
