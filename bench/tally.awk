# SPDX-License-Identifier: MIT
# The totals of a Palvane log as a sysop might write them in awk: what
# bench/compare measures nadro against. Lines end in CR LF or CR.
BEGIN { RS = "\r\n?" }
/^--------------------/ { separators++ }
/^Start Time:/ {
  if (since == "") since = substr($0, 13, 18)
  if (s_tossed + s_netmail > 0) { l_tossed = s_tossed; l_out = s_out; l_dups = s_dups; l_netmail = s_netmail }
  s_tossed = s_out = s_dups = s_netmail = 0
}
/^Stop Time :/ { stop = substr($0, 13, 18) }
/^#.*messages were tossed/ { n = substr($0, 2) + 0; tossed += n; s_tossed += n }
/^#.*messages were extracted/ { n = substr($0, 2) + 0; out += n; s_out += n }
/^#.*Imported NETMAIL/ { netmail++; s_netmail++ }
/^!.*duplicate messages/ { n = substr($0, 2) + 0; dups += n; s_dups += n }
END {
  if (s_tossed + s_netmail > 0) { l_tossed = s_tossed; l_out = s_out; l_dups = s_dups; l_netmail = s_netmail }
  printf "Totals since %s: tossed %d, netmail %d, outbound %d, duplicates %d, sessions %d\n", \
         since, tossed, netmail, out, dups, int(separators / 2)
  printf "Last session on %s: tossed %d, netmail %d, outbound %d, duplicates %d\n", \
         stop, l_tossed, l_netmail, l_out, l_dups
}
