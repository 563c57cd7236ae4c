#!/bin/sh
# A UCI engine that plays the moves given as its arguments: in a position reached by n
# moves it answers argument n modulo their number. For games that must end one set way.
# Leading arguments cp=N make it report the score N with every move, and sleep=S make it
# take S seconds for every move. It announces UCI_Chess960, so that Chess960 games can be
# scripted too.
score=""
delay=""
while :; do
  case "$1" in
    cp=*) score="${1#cp=}"; shift ;;
    sleep=*) delay="${1#sleep=}"; shift ;;
    *) break ;;
  esac
done
list="$*"
count=$#
while read -r line; do
  case "$line" in
    uci) echo "id name Scripted"; echo "option name UCI_Chess960 type check default false"
      echo "uciok" ;;
    isready) echo "readyok" ;;
    position*)
      n=0
      case "$line" in *" moves "*) set -- ${line#* moves }; n=$# ;; esac ;;
    go*)
      set -- $list
      shift $((n % count))
      if [ -n "$delay" ]; then sleep "$delay"; fi
      if [ -n "$score" ]; then
        echo "info depth 1 score cp $score pv $1"
        echo "info string score cp 9999 is no score"
      fi
      echo "bestmove $1" ;;
    quit) exit 0 ;;
  esac
done
