#!/bin/sh
# Debian's yt-dlp as the application's tool. That release predates "--js-runtimes", which the
# application always passes, so the pair is dropped and every other argument passes on.
skip=0
for arg do
  if [ "$skip" = 1 ]; then skip=0
  elif [ "$arg" = --js-runtimes ]; then skip=1
  else set -- "$@" "$arg"
  fi
  shift
done
exec /usr/bin/yt-dlp "$@"
