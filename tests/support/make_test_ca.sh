#!/bin/sh
# Makes a throw-away certificate set for the TLS tests into FOLDER:
#   ca.pem ca.key               the test CA
#   server.pem server.key       127.0.0.1 / localhost, signed by the test CA
#   other_ca.pem other_ca.key   an unrelated CA, for "not trusted" cases
# Usage: make_test_ca.sh FOLDER [DAYS]
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 FOLDER [DAYS]" >&2
  exit 2
fi
dir=$1
days=${2:-30}
mkdir -p "$dir"
cd "$dir"

# P-256 keys: made at once, and every TLS library here takes them.
make_ca() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -keyout "$1.key" -out "$1.pem" -days "$days" -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_ca ca "Tarvo Test CA"
make_ca other_ca "Tarvo Other Test CA"

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
cat > server.ext <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key \
  -set_serial "0x$(openssl rand -hex 8)" -days "$days" -extfile server.ext \
  -out server.pem 2>/dev/null
rm -f server.csr server.ext
chmod 600 ca.key other_ca.key server.key
