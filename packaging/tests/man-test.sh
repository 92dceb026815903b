#!/usr/bin/env bash
# The installed manual pages against the installed tools: each page is there, man(1) shows
# it, and it names exactly the options that the tool's --help names.
#   man-test.sh PREFIX TOOL...
set -euo pipefail

prefix=$1
shift
options() { grep -oE -- '(^|[^A-Za-z0-9-])--[a-z][a-z-]*' | sed 's/^[^-]*//' | sort -u; }
failed=0
for tool in "$@"; do
  page=$prefix/share/man/man1/$tool.1.gz
  [ -f "$page" ] || { echo "FAIL: $page is not installed"; failed=1; continue; }
  MANWIDTH=80 man -l "$page" >/dev/null 2>&1 || { echo "FAIL: man -l $page"; failed=1; continue; }
  from_help=$("$prefix/bin/$tool" --help | options)
  # The page's source: \- is a minus, \fB ... \fR switch fonts.
  from_page=$(zcat "$page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' | options)
  if [ "$from_help" != "$from_page" ]; then
    echo "FAIL: $tool --help and its manual page name different options:"
    diff <(echo "$from_help") <(echo "$from_page") | sed 's/^</  only in --help:/; s/^>/  only in the page:/' | grep only || true
    failed=1
  else
    echo "$tool: $(echo $from_help)"
  fi
done
exit $failed
