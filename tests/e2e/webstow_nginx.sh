#!/bin/sh
# nginx beside webstow's tests, started and stopped by the test run itself
# (not by the test program, which on Windows cannot start a program of the
# host system):
#   webstow_nginx.sh start FOLDER   serve FOLDER/root with PUT on free
#                                   loopback ports: FOLDER/url names the
#                                   plain HTTP one, FOLDER/https the TLS ones
#   webstow_nginx.sh stop FOLDER    end it
# Without nginx, start writes no url and succeeds: the tests skip. Without
# the openssl command there are no TLS servers: FOLDER/https is not written.
#
# The TLS servers, each on a port of its own, all storing into FOLDER/root,
# one "NAME URL" line each in FOLDER/https:
#   trusted    a certificate for localhost from the test's authority,
#              FOLDER/tls/ca.pem; without the name sent (SNI) the server
#              shows the certificate for another name. It drops the
#              connection of a request for /closes/ at once.
#   untrusted  a certificate for localhost from an authority nobody trusts
#   othername  a certificate for other.example from the test's authority
#   expired    a certificate for localhost that expired yesterday
#   tls11      the trusted certificate, but TLS 1.1 only
folder=$2
nginx=/usr/sbin/nginx

stop() {
    if [ -f "$folder/nginx.pid" ]; then
        kill "$(cat "$folder/nginx.pid")" 2>/dev/null
        rm -f "$folder/nginx.pid"
    fi
    rm -f "$folder/url"
}

case $1 in
stop)
    stop
    exit 0
    ;;
start) ;;
*)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac

# The test's certificates, made afresh for each run in FOLDER/tls.
certificates() {
    tls=$folder/tls
    mkdir -p "$tls" || return 1
    cd "$tls" || return 1
    # RSA: Wine's check of ECDSA signatures fails now and then on a good
    # certificate (TRUST_E_CERT_SIGNATURE), RSA's never.
    key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }
    # authority NAME SUBJECT: a self-signed authority, NAME.pem and NAME.key
    authority() {
        key "$1.key" &&
            openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
                -addext "basicConstraints=critical,CA:TRUE" \
                -addext "keyUsage=critical,keyCertSign,cRLSign"
    }
    # server NAME HOST AUTHORITY DAYS: a server certificate for HOST
    server() {
        printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' \
            "$2" >"$1.ext" &&
            openssl req -new -key server.key -subj "/CN=$2" -out "$1.csr" &&
            openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial \
                -days "$4" -extfile "$1.ext" -out "$1.pem"
    }
    # Names of their own for each run: an authority of an earlier run that
    # stayed in a trust store (an interrupted run) is never taken for this
    # one's.
    run="$(date +%s) $$"
    authority ca "webstow test authority $run" &&
        authority stranger "an authority nobody trusts $run" &&
        key server.key &&
        server trusted localhost ca 30 &&
        server untrusted localhost stranger 30 &&
        server othername other.example ca 30 &&
        server expired localhost ca -1
}

# serve NAME PORT CERTIFICATE [MORE]: a TLS server block
serve() {
    cat <<CONF
  server {
    listen 127.0.0.1:$2 ssl;
    ssl_certificate $folder/tls/$3.pem;
    ssl_certificate_key $folder/tls/server.key;
    root $folder/root;
    location / { dav_methods PUT; }
    $4
  }
CONF
}

stop # one left over from an interrupted run
rm -rf "$folder"
mkdir -p "$folder/root/dir" || exit 1
[ -x "$nginx" ] || exit 0
tls=no
if command -v openssl >/dev/null; then
    (certificates) >"$folder/openssl.log" 2>&1 || { cat "$folder/openssl.log"; exit 1; }
    tls=yes
fi

# Ports at random; when one is taken nginx fails to bind and others are tried.
for attempt in 1 2 3 4 5; do
    set -- $(od -An -N12 -tu2 /dev/urandom)
    # Two blocks on one port would be one server with two names.
    [ -z "$(for p in "$@"; do echo $((p % 40000)); done | sort | uniq -d)" ] || continue
    port=$((20000 + $1 % 40000))
    servers=""
    https=""
    if [ $tls = yes ]; then
        n=2
        for name in trusted untrusted othername expired tls11; do
            eval "tlsport=\$$n"
            tlsport=$((20000 + tlsport % 40000))
            n=$((n + 1))
            case $name in
            trusted)
                # The name's own server; the port's default shows another.
                servers="$servers$(serve "$name" $tlsport othername)
$(serve "$name" $tlsport trusted "server_name localhost; location /closes/ { return 444; }")"
                ;;
            tls11)
                servers="$servers$(serve "$name" $tlsport trusted \
                    "ssl_protocols TLSv1.1; ssl_ciphers DEFAULT:@SECLEVEL=0;")"
                ;;
            *) servers="$servers$(serve "$name" $tlsport "$name")" ;;
            esac
            https="$https$name https://localhost:$tlsport
"
        done
    fi
    cat >"$folder/nginx.conf" <<CONF
daemon on;
master_process off;
pid $folder/nginx.pid;
error_log $folder/error.log;
events { worker_connections 16; }
http {
  access_log off;
  client_body_temp_path $folder/body;
  client_max_body_size 0;
  ssl_protocols TLSv1.2 TLSv1.3;
  server {
    listen 127.0.0.1:$port;
    root $folder/root;
    location / { dav_methods PUT; }
  }
$servers
}
CONF
    # The listening sockets are open before nginx goes to the background.
    if "$nginx" -p "$folder" -c "$folder/nginx.conf" -e "$folder/error.log"; then
        echo "http://127.0.0.1:$port" >"$folder/url"
        [ -n "$https" ] && printf '%s' "$https" >"$folder/https"
        exit 0
    fi
done
cat "$folder/error.log"
exit 1
