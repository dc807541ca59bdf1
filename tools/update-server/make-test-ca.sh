#!/usr/bin/env bash
# Makes a certificate authority for trying the update on this machine, and a
# server certificate it signed for 127.0.0.1 and localhost:
#   DIR/ca.pem (give it to the shell: KALVETOR_UPDATE_CA or /update/caFile),
#   DIR/server.pem, DIR/server.key (for update_server.py).
# Usage: make-test-ca.sh DIR [NAME]
set -euo pipefail
dir=${1:?usage: make-test-ca.sh DIR [NAME]}
name=${2:-Kalvetor UI test CA}
mkdir -p "$dir"
cd "$dir"
ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 30 -subj "/CN=$name" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req "${ec[@]}" -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf '%s\n' 'subjectAltName=IP:127.0.0.1,DNS:localhost' 'basicConstraints=critical,CA:FALSE' \
  'keyUsage=critical,digitalSignature' 'extendedKeyUsage=serverAuth' >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl
