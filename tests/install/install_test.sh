#!/usr/bin/env bash
# Installs the project into a temporary prefix and uses it from there: the
# installed turtle2pdf on an installed example, the manual pages, the
# version, the Debian package that cpack makes, and how its programs are
# hardened.
# Usage: install_test.sh BUILD_DIR VERSION [HARDENED [FORTIFIED]]  (ON or OFF)
set -euo pipefail
build=$1 version=$2 hardened=${3:-OFF} fortified=${4:-OFF}
work=$(mktemp -d "${TMPDIR:-/tmp}/t2p-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

cp "$prefix/share/doc/turtle2pdf/examples/star.turtle" "$work/"
"$prefix/bin/turtle2pdf" "$work/star.turtle" "$work/star.pdf" > "$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "installed turtle2pdf failed"; }
[ "$(head -c 5 "$work/star.pdf")" = "%PDF-" ] || fail "no PDF from the installed chain"
# The installed script has the build's service address in it.
address=$(cat "$build/service-address")
grep -qx "  address=$address" "$prefix/bin/turtle2pdf" || fail "the installed turtle2pdf lacks $address"
grep -q '@[A-Z_]*@' "$prefix/bin/turtle2pdf" && fail "a placeholder is left in the installed turtle2pdf"
grep -q "answers on $address" "$prefix/share/man/man1/turtle2pdf.1" || fail "turtle2pdf.1 lacks $address"

for page in man1/compiler.1 man1/quillar.1 man1/turtle2pdf.1 man8/conversion-service.8; do
  file=$prefix/share/man/$page
  warnings=$(groff -ww -z -man "$file" 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  grep -q "turtle2pdf $version" "$file" || fail "$page does not name version $version"
done
grep -q 'FARBE' "$prefix/share/man/man1/compiler.1" || fail "compiler.1 lacks the language"
[ "$("$prefix/bin/conversion-service" --version)" = "conversion-service $version" ] ||
  fail "conversion-service --version"
grep -q "^ExecStart=$prefix/bin/conversion-service " \
  "$prefix/lib/systemd/system/conversion-service.service" || fail "unit's ExecStart"
grep -q '^DynamicUser=yes' "$prefix/lib/systemd/system/conversion-service.service" ||
  fail "unit's user"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for package in libcurl4 ghostscript libgs10 libmicrohttpd12 libprometheus-cpp-core1.0 libsqlite3-0 \
  libpq5; do
  [[ "$depends" == *"$package"* ]] || fail "the package does not depend on $package"
done
# The HTTP client library is the tests' and benchmarks' alone.
[[ "$depends" != *httplib* ]] || fail "the package depends on cpp-httplib: $depends"
ldd "$prefix/bin/conversion-service" | grep -q httplib && fail "conversion-service links cpp-httplib"
# libpq is loaded only by a service that keeps its classes in PostgreSQL.
ldd "$prefix/bin/conversion-service" | grep -q libpq && fail "conversion-service links libpq"
# libgs is the forked interpreter's alone: linking it costs every start.
ldd "$prefix/bin/conversion-service" | grep -q 'libgs\.so' && fail "conversion-service links libgs"
ldd "$prefix/libexec/turtle2pdf/conversion-zygote" | grep -q 'libgs\.so' ||
  fail "the forked interpreter is not installed with libgs"
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/compiler ./usr/bin/quillar ./usr/bin/conversion-service \
            ./usr/libexec/turtle2pdf/conversion-zygote \
            ./usr/bin/turtle2pdf ./usr/share/man/man1/compiler.1 \
            ./usr/lib/systemd/system/conversion-service.service; do
  [[ "$contents" == *"$path"* ]] || fail "the package lacks $path"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/system/conversion-service.service |
  grep -q '^ExecStart=/usr/bin/conversion-service ' || fail "the package's unit path"

# The unit for one instance of several, and the user all of them run as.
template=$prefix/lib/systemd/system/conversion-service@.service
grep -q "^ExecStart=$prefix/bin/conversion-service --node %i " "$template" ||
  fail "instance unit's ExecStart"
grep -q '^User=conversion-service$' "$template" || fail "instance unit's user"
if command -v systemd-analyze >/dev/null; then
  cp "$template" "$work/conversion-service@n1.service"
  systemd-analyze verify "$work/conversion-service@n1.service" || fail "instance unit does not verify"
fi
[ -f "$prefix/share/doc/turtle2pdf/deploy/haproxy.cfg" ] || fail "no HAProxy configuration"
[[ "$contents" == *"./usr/lib/systemd/system/conversion-service@.service"* ]] ||
  fail "the package lacks the instance unit"
[[ "$depends" == *adduser* ]] || fail "the package does not depend on adduser"
dpkg-deb -e "$deb" "$work/control"
if [ ! -x "$work/control/postinst" ] ||
  ! grep -q 'adduser --system .* conversion-service' "$work/control/postinst"; then
  fail "the package does not create the service user"
fi
# Every installed program, those added later too, as the build hardened it:
# a position-independent executable, its relocations read-only after
# loading (RELRO with BIND_NOW), a stack canary, the standard library's
# assertions and, where the optimizer ran, glibc's checked calls.
if [ "$hardened" = ON ]; then
  programs=0
  for program in "$prefix"/bin/*; do
    [ "$(head -c 4 "$program")" = $'\x7fELF' ] || continue
    programs=$((programs + 1))
    name=${program##*/}
    readelf -hW "$program" | grep -Eq 'Type: +DYN' || fail "$name is not position-independent"
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name has no RELRO segment"
    readelf -dW "$program" | grep -Eq 'BIND_NOW|Flags:.* NOW' || fail "$name binds lazily"
    symbols=$(readelf -W --dyn-syms "$program")
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    grep -q ' _ZSt21__glibcxx_assert_fail' <<<"$symbols" ||
      fail "$name lacks the standard library's assertions"
    if [ "$fortified" = ON ]; then
      grep -Eq ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$name calls no checked glibc function"
    fi
  done
  [ "$programs" -ge 3 ] || fail "only $programs programs were checked for hardening"
fi
echo "install test passed"
