# SPDX-License-Identifier: MIT
# What CI's scripts share: the Debian packages a leg needs, installed when
# any is missing, the one way.
#
#   install_needed [APT-OPTION...] PACKAGE...   nothing when no package is named

install_needed() {
  local options=() packages=()
  for word in "$@"; do
    if [[ $word == -* ]]; then options+=("$word"); else packages+=("$word"); fi
  done
  [ ${#packages[@]} -gt 0 ] || return 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${options[@]}" "${packages[@]}"
}
