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
for spec in realistic:96 short:16 long:16 nul:16; do
  kind=${spec%:*}
  "$build/make_log" --mib "${spec#*:}" --kind "$kind" --log "$kind.log"
  "$build/nadro" "$kind.log" </dev/null >/dev/null 2>&1
  rm -f "$kind.log"
done
rm -f nadro.bbs
