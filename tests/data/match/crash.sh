#!/bin/sh
# A UCI engine that answers the handshake and exits at its first "go".
while read -r line; do
  case "$line" in
    uci) echo "id name Crasher"; echo "uciok" ;;
    isready) echo "readyok" ;;
    go*) exit 3 ;;
    quit) exit 0 ;;
  esac
done
