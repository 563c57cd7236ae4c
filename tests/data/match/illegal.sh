#!/bin/sh
# A UCI engine that answers every "go" with a move no piece can play.
while read -r line; do
  case "$line" in
    uci) echo "id name Cheater"; echo "uciok" ;;
    isready) echo "readyok" ;;
    go*) echo "info depth 1 score cp 0"; echo "bestmove e2e5" ;;
    quit) exit 0 ;;
  esac
done
