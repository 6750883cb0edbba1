# Sourced by the fetch scripts: unpacks a pinned npm package from a local tarball cache,
# downloading it with `npm pack` on a miss. Callers set $cache (tarballs) and $work (a
# temporary folder) and define fail().

# Prints the unpacked package folder for a pinned spec such as "@scope/name@1.2.3".
unpacked() {  # spec
  local spec="$1" base tarball dir
  base="$(echo "${spec#@}" | tr '/' '-' | sed 's/@/-/')"
  tarball="$cache/$base.tgz"
  dir="$work/$base"
  if [ ! -f "$tarball" ]; then
    echo "$(basename "$0"): npm pack $spec" >&2
    # Packed beside the cache and renamed into it, so an interrupted download never leaves
    # a partial tarball under the final name.
    local pack
    pack="$(mktemp -d "$cache/.pack.XXXXXX")"
    (cd "$pack" && npm pack --silent "$spec" >/dev/null) || { rm -rf "$pack"; fail "npm pack $spec failed"; }
    [ -f "$pack/$base.tgz" ] || { rm -rf "$pack"; fail "npm pack $spec did not produce $base.tgz"; }
    mv "$pack/$base.tgz" "$tarball"
    rm -rf "$pack"
  fi
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    tar -xzf "$tarball" -C "$dir" || fail "cannot unpack $tarball (delete it to download again)"
  fi
  echo "$dir/package"
}
