#!/bin/sh
# Makes throw-away certificates for the package-signature tests into FOLDER:
#   ca.pem ca.key                   the trusted test CA
#   signer.pem signer.key           codeSigning, signed by the test CA
#   expired.pem expired.key         codeSigning, signed by the test CA, expired in 2021
#   server.pem server.key           serverAuth only, signed by the test CA
#   other_ca.pem other_ca.key       an unrelated CA
#   other_signer.pem other_signer.key  codeSigning, signed by the unrelated CA
# Usage: make_signing_certs.sh FOLDER
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
mkdir -p "$1"
cd "$1"

# TARVO_SIGNING_KEYS=rsa makes RSA keys (Wine's certificate checks know
# no ECDSA); the default is P-256.
new_key() {
  if [ "${TARVO_SIGNING_KEYS:-ec}" = rsa ]; then
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key" 2>/dev/null
  else
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null
  fi
}

make_ca() {
  new_key "$1"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# make_leaf NAME CA EXTENDED_KEY_USAGE [openssl ca date options...]
make_leaf() {
  name=$1 ca=$2 eku=$3
  shift 3
  new_key "$name"
  openssl req -new -key "$name.key" -out "$name.csr" -subj "/CN=Tarvo test $name" 2>/dev/null
  cat > "$name.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=$eku
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
  if [ $# -eq 0 ]; then
    openssl x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" \
      -set_serial "0x$(openssl rand -hex 8)" -days 30 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
  else
    # Only the ca command sets dates in the past.
    mkdir -p "$name.db"
    : > "$name.db/index"
    cat > "$name.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $name.db/index
new_certs_dir = $name.db
serial = $name.db/serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
CNF
    openssl rand -hex 8 > "$name.db/serial"
    openssl ca -batch -config "$name.cnf" -cert "$ca.pem" -keyfile "$ca.key" -in "$name.csr" \
      -extfile "$name.ext" -notext -out "$name.pem" "$@" 2>/dev/null
    rm -rf "$name.db" "$name.cnf"
  fi
  rm -f "$name.csr" "$name.ext"
}

make_ca ca "Tarvo Test Code Signing CA"
make_ca other_ca "Tarvo Unrelated Test CA"
make_leaf signer ca codeSigning
make_leaf expired ca codeSigning -startdate 20200101000000Z -enddate 20210101000000Z
make_leaf server ca serverAuth
make_leaf other_signer other_ca codeSigning
chmod 600 ./*.key
