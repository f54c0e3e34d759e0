#!/bin/sh
# Makes the packages of the Windows code-signature tests into FOLDER from a
# Windows program: Authenticode signatures made with osslsigncode by the
# throw-away certificates of make_signing_certs.sh.
#   signed.exe          by signer (codeSigning, test CA); the CA not included
#   signed_with_ca.exe  by signer, the CA certificate included
#   expired.exe server.exe other.exe   by expired, server, other_signer
#   tampered.exe        signed.exe with one byte of its code changed
#   unsigned.exe        the program as it is
#   trusted.pem         the test CA; other.pem: the unrelated CA
#   package.exe         PACKAGE.exe, when given, by signer
#   package_other_arch.exe  OTHER.exe (the package of the other bitness), likewise
# Usage: make_signed_programs.sh FOLDER PROGRAM.exe [PACKAGE.exe [OTHER.exe]]
set -eu
out=$1 program=$2 package=${3:-} other_arch_package=${4:-}
here=$(dirname "$0")
rm -rf "$out"
mkdir -p "$out"
TARVO_SIGNING_KEYS=rsa sh "$here/../support/make_signing_certs.sh" "$out/certs"
sign_as() {
  name=$1 file=$2
  shift 2
  osslsigncode sign -certs "$out/certs/$name.pem" -key "$out/certs/$name.key" -h sha256 -n "Tarvo test" \
    "$@" -in "$program" -out "$out/$file" >/dev/null
}
sign_as signer signed.exe
sign_as signer signed_with_ca.exe -ac "$out/certs/ca.pem"
sign_as expired expired.exe
sign_as server server.exe
sign_as other_signer other.exe
cp "$program" "$out/unsigned.exe"
cp "$out/signed.exe" "$out/tampered.exe"
# One byte inside the code (past the headers, well before the signature).
printf 'X' | dd of="$out/tampered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
cp "$out/certs/ca.pem" "$out/trusted.pem"
cp "$out/certs/other_ca.pem" "$out/other.pem"
if [ -n "$package" ]; then
  program=$package
  sign_as signer package.exe
fi
if [ -n "$other_arch_package" ]; then
  program=$other_arch_package
  sign_as signer package_other_arch.exe
fi
