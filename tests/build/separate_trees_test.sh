#!/bin/sh
# Two build trees of one source tree, configured for different sites, each embed
# their own interface, whichever of them was built last.
# Usage: separate_trees_test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

configure() {
  cmake -S "$source_dir" -B "$work/$1" -DCMAKE_BUILD_TYPE=Release -DTAVRO_WEBSITE="https://$1.example" \
    -DTAVRO_UPDATE_ENDPOINT="https://$1.example/update" >"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log"; exit 1; }
}
build() {
  cmake --build "$work/$1" -j4 --target "$2" >>"$work/$1.log" 2>&1 || { cat "$work/$1.log"; exit 1; }
}
# The embedded files of tree $1 that hold the site of tree $2.
holding() {
  "$work/$1/tests/build/embedded_text_search" "https://$2.example"
}

configure tree-a
configure tree-b
# a's interface is built, then b is built whole, then a: a must not embed b's.
build tree-a tavro_ui_dist
build tree-b embedded_text_search
build tree-a embedded_text_search

status=0
for tree in a b; do
  other=$([ "$tree" = a ] && echo b || echo a)
  own=$(holding "tree-$tree" "tree-$tree")
  foreign=$(holding "tree-$tree" "tree-$other")
  if [ -z "$own" ]; then
    echo "tree-$tree embeds no file with its own site"
    status=1
  fi
  if [ -n "$foreign" ]; then
    echo "tree-$tree embeds the site of tree-$other in: $foreign"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "each tree embeds its own interface"
exit "$status"
