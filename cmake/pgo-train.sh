#!/bin/sh
# SPDX-License-Identifier: MIT
# The training run of a profile-guided build: the instrumented nadro in
# BUILD reads logs that make_log writes into RUN, as a nightly run would (no
# terminal), and its profile is written where that build was told.
#
#   cmake/pgo-train.sh BUILD RUN
set -eu
build=$1
run=$2
rm -rf "$run"
mkdir -p "$run"
cd "$run"
# The one mix of generated logs, at 8 times its size.
"$build/make_log" --set . --scale 8
for log in *.log; do
  "$build/nadro" "$log" </dev/null >/dev/null 2>&1
  rm -f "$log"
done
rm -f nadro.bbs
