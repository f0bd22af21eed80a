#!/usr/bin/env bash
# Signs the Windows x64 release as a publisher does, with the key in a
# PKCS#11 token (SoftHSM's, in a folder of the check's own, through
# osslsigncode's -pkcs11module and a pkcs11: URI), its PIN read from a
# file, and each signature time-stamped by an RFC 3161 server (openssl ts,
# behind a small HTTP server of Python's, on the loopback). Checks that
#  - every .exe and .dll of the .zip, and the installer, verify with the
#    certificate, their time-stamps with the server's;
#  - with their signatures removed, the .zip's files are those of the
#    release signed with the key file (FILE_KEY_PACKAGES): what a rebuilder
#    compares;
#  - a wrong PIN, a token that is not there and a server that does not
#    answer each fail a file's signing in one line, and leave it as it
#    was; a release whose signing fails leaves no packages.
#
# Usage: packaging/checks/signing.sh KEY CERTIFICATE FILE_KEY_PACKAGES   (KEY and CERTIFICATE in PEM, RSA)
set -euo pipefail
usage="usage: signing.sh KEY CERTIFICATE FILE_KEY_PACKAGES"
key=$(realpath "${1:?$usage}")
certificate=$(realpath "${2:?$usage}")
file_key=$(realpath "${3:?$usage}")
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
module=/usr/lib/softhsm/libsofthsm2.so
fail() { echo "signing: $*" >&2; exit 1; }
[ -e "$module" ] || fail "SoftHSM's module is missing (apt install softhsm2 libengine-pkcs11-openssl)"
work=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

# The token, with the key in it.
mkdir "$work/tokens"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$work" >"$work/softhsm2.conf"
export SOFTHSM2_CONF=$work/softhsm2.conf
softhsm2-util --init-token --free --label quillon-ci --pin 4242 --so-pin 4343 >/dev/null
openssl pkcs8 -topk8 -nocrypt -in "$key" -out "$work/key.p8"
softhsm2-util --import "$work/key.p8" --token quillon-ci --label release --id 01 --pin 4242 >/dev/null
rm "$work/key.p8"
uri="pkcs11:token=quillon-ci;object=release;type=private"
printf '4242\n' >"$work/pin"
printf '4141\n' >"$work/wrong-pin"

# The time-stamping server.
openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=quillon tools CI time-stamps" \
	-addext "extendedKeyUsage=critical,timeStamping" -keyout "$work/tsa.key" -out "$work/tsa.pem" 2>/dev/null
echo 01 >"$work/tsa.serial"
cat >"$work/tsa.cnf" <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/tsa.serial
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
cat >"$work/tsa.py" <<'EOF'
import http.server, subprocess, sys
config, signer, key, port_file = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", "/dev/stdin",
                                "-signer", signer, "-inkey", key, "-chain", signer, "-out", "/dev/stdout"],
                               input=query, capture_output=True)
        if reply.returncode != 0:
            self.send_error(500)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".new", "w") as f:
    f.write(str(server.server_port))
__import__("os").rename(port_file + ".new", port_file)
server.serve_forever()
EOF
python3 "$work/tsa.py" "$work/tsa.cnf" "$work/tsa.pem" "$work/tsa.key" "$work/port" &
server=$!
for _ in $(seq 100); do [ -e "$work/port" ] && break; sleep 0.1; done
[ -e "$work/port" ] || fail "the time-stamping server did not start"
stamps=http://127.0.0.1:$(cat "$work/port")/
# A port where nothing answers: the server's own, once it has ended.
nowhere=http://127.0.0.1:9/

echo "== a release signed with the key in a token, its PIN from a file, time-stamped"
git clone -q "$repo" "$work/src"
"$work/src/packaging/release.sh" windows --sign "$uri" "$certificate" --pkcs11-module "$module" \
	--passphrase "$work/pin" --timestamp "$stamps" >/dev/null
packages=$work/src/build-release-windows/packages
mkdir "$work/zip" "$work/file-key-zip"
(cd "$work/zip" && unzip -q "$packages"/*.zip)
(cd "$work/file-key-zip" && unzip -q "$file_key"/*.zip)
# Each .zip holds one folder, named for the release.
top=$(cd "$work/zip" && echo */)
[ -d "$work/file-key-zip/$top" ] || fail "FILE_KEY_PACKAGES are of another release than this commit's ($top)"
checked=0
while IFS= read -r -d '' file; do
	name=${file#"$work/zip/$top"}
	out=$(osslsigncode verify -CAfile "$certificate" -TSA-CAfile "$work/tsa.pem" -in "$file" 2>&1) ||
		fail "$name does not verify: $(tail -n 3 <<<"$out")"
	grep -q 'Timestamp Server Signature verification: ok' <<<"$out" || fail "$name has no time-stamp that verifies"
	rm -f "$work/bare-token" "$work/bare-file"
	osslsigncode remove-signature -in "$file" -out "$work/bare-token" >/dev/null
	osslsigncode remove-signature -in "$work/file-key-zip/$top$name" -out "$work/bare-file" >/dev/null
	cmp -s "$work/bare-token" "$work/bare-file" ||
		fail "$name differs from the file key's build once their signatures are removed"
	checked=$((checked + 1))
done < <(find "$work/zip" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
[ "$checked" -gt 0 ] || fail "no program in the .zip"
installer=$(ls "$packages"/*.exe)
out=$(osslsigncode verify -CAfile "$certificate" -TSA-CAfile "$work/tsa.pem" -in "$installer" 2>&1) ||
	fail "the installer does not verify: $(tail -n 3 <<<"$out")"
grep -q 'Timestamp Server Signature verification: ok' <<<"$out" || fail "the installer has no time-stamp that verifies"
echo "ok: $checked programs and DLLs, and the installer, signed from the token and time-stamped; the same as the file key's without their signatures"

echo "== what cannot be signed: one line, the file as it was"
settings() { printf '%s\n' "$uri" "$certificate" "$module" "$1" "$2" >"$work/settings"; }
sample=$work/sample.exe
for case in "wrong PIN" "no such token" "no time-stamping server"; do
	rm -f "$sample"
	osslsigncode remove-signature -in "$work/file-key-zip/${top}bin/motorswitch.exe" -out "$sample" >/dev/null
	before=$(sha256sum <"$sample")
	case $case in
	"wrong PIN") settings "$work/wrong-pin" "" ;;
	"no such token") printf '%s\n' "${uri/quillon-ci/no-such-token}" "$certificate" "$module" "$work/pin" "" >"$work/settings" ;;
	"no time-stamping server") settings "$work/pin" "$nowhere" ;;
	esac
	status=0
	err=$(SOURCE_DATE_EPOCH=1700000000 "$repo/packaging/windows/sign.sh" osslsigncode "$work/settings" "$sample" 2>&1) || status=$?
	[ "$status" != 0 ] || fail "$case: the file was signed"
	[ "$(wc -l <<<"$err")" = 1 ] && [[ $err == "sign.sh: cannot "* ]] || fail "$case: not one line: $err"
	[ "$(sha256sum <"$sample")" = "$before" ] || fail "$case: the file changed"
	for left in "$sample.signing" "$sample.stamped"; do
		[ ! -e "$left" ] || fail "$case: a half-signed file was left: $left"
	done
	echo "ok: $case: $err"
done

echo "== a release whose signing fails leaves no packages"
status=0
err=$("$work/src/packaging/release.sh" windows --sign "$uri" "$certificate" --pkcs11-module "$module" \
	--passphrase "$work/pin" --timestamp "$nowhere" 2>&1 >/dev/null) || status=$?
[ "$status" != 0 ] || fail "the release was made without its time-stamps"
[ ! -e "$packages" ] || fail "the failed release left packages: $(ls "$packages")"
grep -q '^sign\.sh: cannot time-stamp ' <<<"$err" || fail "the failed release did not say why: $err"
echo "ok: $(head -n 1 <<<"$err")"
