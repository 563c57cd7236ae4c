#!/bin/sh
# A UCI engine that answers "go" with an endless stream of "info" lines and no move.
while read -r line; do
  case "$line" in
    uci) echo "id name Flooder"; echo "uciok" ;;
    isready) echo "readyok" ;;
    go*) while :; do echo "info depth 1 score cp 0 nodes 1 pv e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"; done ;;
  esac
done
