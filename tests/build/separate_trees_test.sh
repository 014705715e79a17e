#!/bin/sh
# Two build trees of one source tree, configured for different sites, each embed
# their own interface in the program and in the test build, whichever of them
# was built last.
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
# The files embedded by reader $1 of tree $2 that hold the site of tree $3.
holding() {
  "$work/$2/tests/build/$1" "https://$3.example"
}

configure tree-a
configure tree-b
# a's interfaces are built, then b's tables, then a's: a must not embed b's.
build tree-a tavro_ui_dist_e2e
build tree-b embedded_text_search
build tree-b embedded_text_search_e2e
build tree-a embedded_text_search
build tree-a embedded_text_search_e2e

status=0
for reader in embedded_text_search embedded_text_search_e2e; do
  for tree in a b; do
    other=$([ "$tree" = a ] && echo b || echo a)
    own=$(holding "$reader" "tree-$tree" "tree-$tree")
    foreign=$(holding "$reader" "tree-$tree" "tree-$other")
    if [ -z "$own" ]; then
      echo "$reader of tree-$tree: no embedded file holds its own site"
      status=1
    fi
    if [ -n "$foreign" ]; then
      echo "$reader of tree-$tree: the site of tree-$other is embedded in $foreign"
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "each tree embeds its own interface"
exit "$status"
